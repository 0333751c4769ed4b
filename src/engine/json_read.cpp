#include "engine/json_read.h"

#include <cstring>
#include <vector>

#include "engine/json_limits.h"

namespace uc {

namespace {

using json = nlohmann::json;

// Builds the document as the library's own parse does (the last of repeated keys
// wins), noting the first repeat and stopping past maxDepth open containers.
class DocumentBuilder final : public json::json_sax_t {
 public:
  DocumentBuilder(json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

  std::string duplicate;    // the first key repeated in its object
  std::string syntaxError;  // the parser's exception text
  bool stopped = false;     // by a syntax error or at maxDepth

  bool null() override { return value(nullptr); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t& v) override { return value(v); }
  bool binary(binary_t& v) override { return value(std::move(v)); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool key(string_t& k) override {
    auto [it, fresh] = open_.back()->get_ref<json::object_t&>().try_emplace(k);
    if (!fresh && duplicate.empty()) duplicate = k;
    slot_ = &it->second;
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
    syntaxError = e.what();
    stopped = true;
    return false;
  }

 private:
  // Where the next value goes: the root, the end of the open array, or the slot of
  // the key just read.
  json& next() {
    if (open_.empty()) return root_;
    json& top = *open_.back();
    if (top.is_array()) return top.get_ref<json::array_t&>().emplace_back();
    return *slot_;
  }
  template <class T>
  bool value(T&& v) {
    next() = json(std::forward<T>(v));
    return true;
  }
  bool open(json::value_t type) {
    // The text check that follows names the byte.
    if (open_.size() >= static_cast<std::size_t>(maxDepth_)) return stopped = true, false;
    json& at = next();
    at = json(type);
    open_.push_back(&at);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  int maxDepth_;
  std::vector<json*> open_;
  json* slot_ = nullptr;
};

}  // namespace

JsonRead readJsonText(std::string_view text, int maxDepth) {
  JsonRead out;
  DocumentBuilder builder(out.doc, maxDepth);
  json::sax_parse(text, &builder);
  // A fault of the text wins wherever it lies, as when its check ran before the parse;
  // that scan is needed only when the parse stopped (a parse stopped at maxDepth always
  // has its fault there) or the text holds a NUL byte, which the parser takes for the
  // end, so that one after the value passes it.
  if (builder.stopped || std::memchr(text.data(), '\0', text.size()))
    if (auto fault = jsonTextFault(text, maxDepth)) {
      out.doc = nullptr;
      out.fault = JsonRead::Fault::Text;
      out.message = std::move(*fault);
      return out;
    }
  if (builder.stopped) {
    out.doc = nullptr;
    out.fault = JsonRead::Fault::Syntax;
    out.message = std::move(builder.syntaxError);
    return out;
  }
  out.duplicate = std::move(builder.duplicate);
  return out;
}

}  // namespace uc
