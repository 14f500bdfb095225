// The XML parts of a workbook, parsed with expat as they are expanded from
// the zip. XML that declares entities is refused, so that no entity is ever
// expanded or fetched.
#ifndef NIMBREL_SHEET_XML_H_
#define NIMBREL_SHEET_XML_H_

#include <expat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sheet_zip.h"

namespace nimbrel::sheets {

// Receives the events of one XML part, names without their prefix.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
};

// A name without its prefix: "table:table-cell" -> "table-cell". Prefixes
// are not resolved to namespaces: the parts read are known by their local
// names alone, and resolving them costs a third of the parse.
std::string_view local_name(const char* name) noexcept;

// The value of the attribute whose local name is `name`, or null.
const char* attribute(const char** attributes, std::string_view name) noexcept;

// The whole decimal number text holds, or nullopt (also for null).
std::optional<std::int64_t> whole_number(const char* text) noexcept;

// A part parsed as it is expanded. The handler may pause() the parse
// (after a row) and resume it with step(); stop() ends it.
class XmlPart {
 public:
  XmlPart(Zip& zip, zip_uint64_t index, std::string_view part, XmlHandler& handler);
  ~XmlPart();
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  void pause() { XML_StopParser(parser_, XML_TRUE); }
  void stop() {
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  // Parses on until the handler pauses or stops it, or the part ends.
  // Returns false once the part has ended (or was stopped). Throws
  // Error(kFormat) naming the workbook for XML that is malformed or
  // declares entities.
  bool step();

  void run() {
    while (step()) {
    }
  }

  const std::string& part() const noexcept { return part_; }

 private:
  static void on_start(void* self, const char* name, const char** attributes);
  static void on_end(void* self, const char* name);
  static void on_text(void* self, const char* text, int length);
  static void on_entity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                        const char*);

  Zip& zip_;
  Zip::Part input_;
  std::string part_;
  XmlHandler& handler_;
  XML_Parser parser_ = nullptr;
  char buffer_[limits::kChunk];
  bool suspended_ = false;
  bool last_ = false;
  bool done_ = false;
  bool stopped_ = false;
  bool entity_ = false;
};

// Parses the whole of part with handler. Throws Error(kFormat) naming the
// workbook when the part is missing or its XML is refused.
void parse_part(Zip& zip, std::string_view part, XmlHandler& handler);

}  // namespace nimbrel::sheets

#endif  // NIMBREL_SHEET_XML_H_
