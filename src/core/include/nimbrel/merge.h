// Merging several lists: the work file into which every chosen list is
// copied, one after another, before it is read as one list.
#ifndef NIMBREL_MERGE_H_
#define NIMBREL_MERGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "nimbrel/address_list.h"
#include "nimbrel/engine.h"
#include "nimbrel/temporaries.h"
#include "nimbrel/unique_fd.h"

namespace nimbrel {

// Returns the system's temporary folder, ending with a path separator (the
// folder named by TMPDIR, else the platform default).
// Throws Error naming the folder when it is missing or is not a folder.
std::string temp_folder();

// A file in the temporary folder that belongs to one run (a merge's work
// file, a spreadsheet being written), held open through the descriptor that
// created it: it is read back through that descriptor, never opened again
// by name, so a file put in its place by name is never read. Where the file
// system allows, the file has no name at all (O_TMPFILE): it goes with its
// descriptor, however the program ends (SIGKILL, the OOM killer). Elsewhere
// it has a name beginning with "nbl", which is removed when the object is
// destroyed, and also by remove_live_files(), so that ending the program
// mid-run leaves nothing behind; removal takes away the name only while it
// still leads to this file.
class WorkFile {
 public:
  WorkFile() = default;
  ~WorkFile();
  WorkFile(WorkFile&& other) noexcept;
  WorkFile& operator=(WorkFile&& other) noexcept;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  // The name messages give the file: its path, or, for a file without a
  // name, the folder followed by "nbl (work file without a name)".
  const std::string& path() const noexcept { return path_; }
  bool empty() const noexcept { return path_.empty(); }
  // True iff the file has a name in the folder.
  bool named() const noexcept { return named_; }

  // The descriptor the file was created with, open for reading and
  // writing; -1 when empty().
  int descriptor() const noexcept { return fd_.get(); }

  // Deletes the file now and closes it. Throws Error naming it when it
  // cannot be removed; the object then no longer owns it, and the file is
  // emptied where the system allows, so that no copy of the lists stays.
  void remove();

 private:
  friend WorkFile temp_file_name(Temporaries temporaries);
  WorkFile(std::string path, int fd, bool named) noexcept;
  void let_go() noexcept;

  std::string path_;
  UniqueFd fd_;
  bool named_ = false;
  int slot_ = -1;  // in the table of live work files; -1: not in it
};

// Creates a new, empty file in temp_folder(), readable only by its owner,
// without a name where the file system allows and `temporaries` asks for
// none, else created exclusively under a name beginning with "nbl", and
// returns it.
// Throws Error naming the folder when the file cannot be created.
WorkFile temp_file_name(Temporaries temporaries = Temporaries::kNameless);

// Size of the chunks in which the lists are copied.
inline constexpr std::int64_t kChunkBytes = 4096;

// Copies the lists merge_files[0] .. merge_files[size() - 1], in order,
// into a new work file and returns it, complete.
//
// Each list is copied in chunks of at most kChunkBytes; after every chunk
// progress.show_progress(bytes read of this list, its length) is called and
// then pump.pump(). An empty list makes no report. The work file starts with
// a UTF-8 byte-order mark of its own, so that nothing copied after it can be
// taken for one when it is read. What is written for a list
// is its bytes without a leading UTF-8 byte-order mark and without anything
// from a Ctrl-Z on (the copy stops reading there); when that is non-empty
// and does not end at an item boundary (a comma, CR or LF outside a quote),
// a LF follows, so the last item of one list never runs into the first item
// of the next.
//
// A list is opened as `sources` allows (see ListSources).
//
// When first_lines is given, it is replaced by the 1-based line of the work
// file on which each list's copy starts, one per list in order, and every
// non-empty copy ends with a LF (after a comma or a CR too; the items stay
// the same), so that line L of the work file in list i's copy is line
// L - first_lines[i] + 1 of list i.
//
// Throws Error naming the file concerned when a list is missing, a folder,
// UTF-16 text, unreadable or changes while it is copied, or when the work
// file cannot be created or written (full disk). The work file is then
// already removed.
WorkFile build_work_file(const std::vector<std::string>& merge_files, ProgressSink& progress, EventPump& pump,
                         const ListSources& sources = {}, std::vector<std::int64_t>* first_lines = nullptr,
                         Temporaries temporaries = Temporaries::kNameless);

// load_entries() on the work file, read from its start through its own
// descriptor, with threads and lines as load_entries() takes them.
// REQUIRES: !work.empty().
std::int32_t load_entries(RunLists& store, const WorkFile& work, EventPump& pump, const ThreadOptions& threads = {},
                          LineNumbers* lines = nullptr);

}  // namespace nimbrel

#endif  // NIMBREL_MERGE_H_
