#include "save_list.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "nimbrel/address_list.h"

namespace nimbrel::ui {
namespace {

// Lines are gathered into blocks of this size before each write, so a list
// of millions of addresses costs a few hundred system calls, not millions.
constexpr qsizetype kBlockBytes = qsizetype{1} << 20;

std::filesystem::path fs_path(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  // One of them is missing or unreachable: compare what the names resolve
  // to, links in the existing part of each followed.
  const std::filesystem::path resolved_a = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const std::filesystem::path resolved_b = std::filesystem::weakly_canonical(b, error);
  if (error) return false;
  return resolved_a == resolved_b;
}

}  // namespace

QString write_list(const EntryRefList& addresses, const QString& target) {
  QSaveFile file(target);
  // Never fall back to writing into target itself: a failure must leave it
  // as it was.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();

  QByteArray block;
  block.reserve(kBlockBytes + 4096);
  // A full disk first shows as a short write; writing on gets the error
  // and the system's reason for it.
  auto write_block = [&] {
    for (qsizetype done = 0; done < block.size();) {
      const qint64 written = file.write(block.constData() + done, block.size() - done);
      if (written <= 0) return false;
      done += qsizetype(written);
    }
    block.clear();
    return true;
  };
  bool ok = true;
  const std::int32_t count = addresses.upper_bound();
  for (std::int32_t i = 0; i < count && ok; ++i) {
    const std::string_view bytes = addresses.read(i);
    block.append(bytes.data(), qsizetype(bytes.size()));
    block.append('\n');
    if (block.size() >= kBlockBytes) ok = write_block();
  }
  if (ok && !block.isEmpty()) ok = write_block();
  if (ok && file.commit()) return {};

  // Taken before cancelWriting(), which replaces it with its own.
  QString reason = file.errorString();
  file.cancelWriting();
  // The temporary is removed when `file` goes out of scope uncommitted.
  return reason;
}

bool is_one_of(const QString& target, const std::vector<std::string>& inputs) {
  const std::filesystem::path chosen = fs_path(target);
  for (const std::string& input : inputs) {
    if (same_file(chosen, std::filesystem::path(input))) return true;
  }
  return false;
}

}  // namespace nimbrel::ui
