/*
 * Feeds a zip part to expat in chunks and passes the events to an XmlHandler with name prefixes
 * cut off. XmlPart::step() does the work: it parses one fresh chunk or resumes a paused one, then
 * sorts the outcome into more to do, finished or refused. The callbacks run inside step(), and a
 * pause() or stop() they ask for shows in the status expat returns.
 */
#include "sheet_xml.h"

#include <charconv>
#include <new>

namespace nimbrel::sheets {

std::string_view local_name(const char* name) noexcept {
  const char* at = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == ':') at = p + 1;
  }
  return std::string_view(at);
}

const char* attribute(const char** attributes, std::string_view name) noexcept {
  for (const char** a = attributes; *a != nullptr; a += 2) {
    if (local_name(a[0]) == name) return a[1];
  }
  return nullptr;
}

// Takes a leading minus but no plus, spaces or trailing text: "12" gives 12, while "12px", "" and
// a value beyond 64 bits give nullopt.
std::optional<std::int64_t> whole_number(const char* text) noexcept {
  if (text == nullptr) return std::nullopt;
  std::int64_t n = 0;
  const std::string_view t(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

XmlPart::XmlPart(Zip& zip, zip_uint64_t index, std::string_view part, XmlHandler& handler)
    : zip_(zip), input_(zip, index, part), part_(part), handler_(handler) {
  parser_ = XML_ParserCreate(nullptr);
  if (parser_ == nullptr) throw std::bad_alloc();
  // expat keeps this pointer for the callbacks, so the object must stay at its address while the
  // parser lives.
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &XmlPart::on_start, &XmlPart::on_end);
  XML_SetCharacterDataHandler(parser_, &XmlPart::on_text);
  // Entities are refused where they are declared: none is ever expanded,
  // and no external one is fetched (no handler loads them either).
  XML_SetEntityDeclHandler(parser_, &XmlPart::on_entity);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlPart::~XmlPart() { XML_ParserFree(parser_); }

// True can mean a pause or just a parsed chunk with more to come, so RowMaker::next() looks at its
// own ready_ after each call.
bool XmlPart::step() {
  if (done_) return false;
  XML_Status status;
  if (suspended_) {
    status = XML_ResumeParser(parser_);
  } else {
    const std::size_t n = input_.read(buffer_, sizeof buffer_);
    // An empty read is still handed to expat, as the final piece: that is how a document cut short
    // is noticed.
    last_ = n == 0;
    status = XML_Parse(parser_, buffer_, static_cast<int>(n), last_ ? XML_TRUE : XML_FALSE);
  }
  suspended_ = status == XML_STATUS_SUSPENDED;
  if (status == XML_STATUS_ERROR) {
    // stop() and on_entity() both abort the parse with this error code; stopped_ tells the wanted
    // end from the refusal below.
    if (stopped_ && XML_GetErrorCode(parser_) == XML_ERROR_ABORTED) {
      done_ = true;
      return false;
    }
    if (entity_) zip_.fail("declares XML entities in " + part_ + ", which are refused: they are never expanded");
    zip_.fail("is damaged: " + part_ + " is not well-formed XML (line " +
              std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + XML_ErrorString(XML_GetErrorCode(parser_)) +
              ")");
  }
  if (status == XML_STATUS_OK && last_) done_ = true;
  return !done_;
}

void XmlPart::on_start(void* self, const char* name, const char** attributes) {
  static_cast<XmlPart*>(self)->handler_.start(local_name(name), attributes);
}

void XmlPart::on_end(void* self, const char* name) { static_cast<XmlPart*>(self)->handler_.end(local_name(name)); }

// expat may split one run of text over several calls, so a handler that needs the whole has to
// join the pieces.
void XmlPart::on_text(void* self, const char* text, int length) {
  static_cast<XmlPart*>(self)->handler_.text(std::string_view(text, static_cast<std::size_t>(length)));
}

void XmlPart::on_entity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                        const char*) {
  auto* part = static_cast<XmlPart*>(self);
  part->entity_ = true;
  XML_StopParser(part->parser_, XML_FALSE);
}

void parse_part(Zip& zip, std::string_view part, XmlHandler& handler) {
  const std::optional<zip_uint64_t> index = zip.find(part);
  if (!index) zip.fail("is damaged: its part " + std::string(part) + " is missing");
  XmlPart xml(zip, *index, part, handler);
  xml.run();
}

}  // namespace nimbrel::sheets
