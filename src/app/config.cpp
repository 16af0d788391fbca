#include "src/app/config.h"

#include <array>
#include <bitset>
#include <iterator>
#include <limits>
#include <span>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/core/json_error.h"
#include "src/util/json_text.h"
#include "src/util/text.h"

namespace quab {

std::string ConfigError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// ---- Where the next JSON value goes ----------------------------------------

struct Skip {};                                   // an unknown key's value
struct NewWindow { std::vector<WindowConfig>* list; };  // the next element of `windows`

using Target = std::variant<Skip, bool*, std::string*, std::optional<std::string>*, double*,
                            std::uint32_t*, std::vector<WindowConfig>*, NewWindow, QuabConfig*,
                            PlatformSpecific<std::string>*, PlatformSpecific<bool>*>;

using RecordPtr = std::variant<QuabConfig*, WindowConfig*, PlatformSpecific<std::string>*,
                               PlatformSpecific<bool>*>;

std::string_view expectation(const Target& target) {
    struct Visitor {
        std::string_view operator()(Skip) const { return ""; }
        std::string_view operator()(bool*) const { return "a boolean"; }
        std::string_view operator()(std::string*) const { return "a string"; }
        std::string_view operator()(std::optional<std::string>*) const { return "a string"; }
        std::string_view operator()(double*) const { return "f64"; }
        std::string_view operator()(std::uint32_t*) const { return "u32"; }
        std::string_view operator()(std::vector<WindowConfig>*) const { return "a sequence"; }
        std::string_view operator()(NewWindow) const { return "struct WindowConfig"; }
        std::string_view operator()(QuabConfig*) const { return "struct QuabConfig"; }
        std::string_view operator()(PlatformSpecific<std::string>*) const { return "struct PlatformSpecific"; }
        std::string_view operator()(PlatformSpecific<bool>*) const { return "struct PlatformSpecific"; }
    };
    return std::visit(Visitor{}, target);
}

// ---- The records' fields -----------------------------------------------------

struct FieldRule {
    std::string_view key;
    bool required;          // object form: missing is an error
    bool default_in_array;  // array form: may be left out at the end
};

struct RecordLayout {
    std::string_view with_length;  // expectation of "invalid length"
    std::span<const FieldRule> fields;
};

constexpr FieldRule req(std::string_view key) { return {key, true, false}; }
constexpr FieldRule opt(std::string_view key) { return {key, false, true}; }

constexpr std::array<FieldRule, 7> quab_fields{{
    req("windows"), req("user_agent"), req("system_tray"), req("system_tray_path"),
    req("proxy_url"), opt("multi_instance"), opt("multi_window"),
}};

constexpr std::array<FieldRule, 27> window_fields{{
    req("url"), req("hide_title_bar"), opt("hide_window_decorations"), req("fullscreen"),
    req("maximize"), req("width"), req("height"), req("resizable"), req("url_type"),
    req("always_on_top"), req("dark_mode"), req("disabled_web_shortcuts"),
    req("activation_shortcut"), req("hide_on_close"), req("incognito"),
    {"title", false, false},  // absent means none, but an array must still hold it
    req("enable_wasm"), req("enable_drag_drop"), opt("new_window"), req("start_to_tray"),
    opt("force_internal_navigation"), opt("internal_url_regex"), opt("enable_find"), opt("zoom"),
    opt("min_width"), opt("min_height"), opt("ignore_certificate_errors"),
}};

constexpr std::array<FieldRule, 3> platform_fields{{req("macos"), req("linux"), req("windows")}};

const RecordLayout quab_layout{"struct QuabConfig with 7 elements", quab_fields};
const RecordLayout window_layout{"struct WindowConfig with 27 elements", window_fields};
const RecordLayout platform_layout{"struct PlatformSpecific with 3 elements", platform_fields};

const RecordLayout& layout_of(const QuabConfig&) { return quab_layout; }
const RecordLayout& layout_of(const WindowConfig&) { return window_layout; }
template <class T>
const RecordLayout& layout_of(const PlatformSpecific<T>&) { return platform_layout; }

Target field_of(QuabConfig& c, std::size_t i) {
    switch (i) {
        case 0: return &c.windows;
        case 1: return &c.user_agent;
        case 2: return &c.system_tray;
        case 3: return &c.system_tray_path;
        case 4: return &c.proxy_url;
        case 5: return &c.multi_instance;
        case 6: return &c.multi_window;
    }
    return Skip{};
}

Target field_of(WindowConfig& w, std::size_t i) {
    switch (i) {
        case 0: return &w.url;
        case 1: return &w.hide_title_bar;
        case 2: return &w.hide_window_decorations;
        case 3: return &w.fullscreen;
        case 4: return &w.maximize;
        case 5: return &w.width;
        case 6: return &w.height;
        case 7: return &w.resizable;
        case 8: return &w.url_type;
        case 9: return &w.always_on_top;
        case 10: return &w.dark_mode;
        case 11: return &w.disabled_web_shortcuts;
        case 12: return &w.activation_shortcut;
        case 13: return &w.hide_on_close;
        case 14: return &w.incognito;
        case 15: return &w.title;
        case 16: return &w.enable_wasm;
        case 17: return &w.enable_drag_drop;
        case 18: return &w.new_window;
        case 19: return &w.start_to_tray;
        case 20: return &w.force_internal_navigation;
        case 21: return &w.internal_url_regex;
        case 22: return &w.enable_find;
        case 23: return &w.zoom;
        case 24: return &w.min_width;
        case 25: return &w.min_height;
        case 26: return &w.ignore_certificate_errors;
    }
    return Skip{};
}

template <class T>
Target field_of(PlatformSpecific<T>& p, std::size_t i) {
    switch (i) {
        case 0: return &p.macos;
        case 1: return &p.linux;
        case 2: return &p.windows;
    }
    return Skip{};
}

const RecordLayout& layout_of(const RecordPtr& record) {
    return std::visit([](auto* r) -> const RecordLayout& { return layout_of(*r); }, record);
}

Target field_of(const RecordPtr& record, std::size_t i) {
    return std::visit([i](auto* r) { return field_of(*r, i); }, record);
}

// ---- Reader state --------------------------------------------------------------

struct RecordFrame {
    RecordPtr record;
    bool array_form = false;
    std::bitset<32> seen;  // object form: fields given so far
    std::size_t count = 0;  // array form: values read so far
    Target pending = Skip{};  // object form: where the value after the last key goes
};

struct ListFrame {
    std::vector<WindowConfig>* list;
};

struct SkipFrame {};

using Frame = std::variant<RecordFrame, ListFrame, SkipFrame>;

// Counts the bytes the parser has taken, so that errors found in the SAX
// callbacks can say where reading stopped.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* begin, const char* at, std::size_t* consumed)
        : begin_(begin), at_(at), consumed_(consumed) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        *consumed_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* begin_;
    const char* at_;
    std::size_t* consumed_;
};

// The parser library's message without its "[json.exception...] parse error at ...: "
// prefix; the bytes it quotes may be broken UTF-8.
std::string syntax_message(const nlohmann::json::exception& ex) {
    std::string what = platform::json_error_text(ex.what());
    if (what.rfind("parse error", 0) == 0) {
        auto colon = what.find(": ");
        if (colon != std::string::npos) what.erase(0, colon + 2);
    }
    return to_utf8_lossy(what);
}

class Reader {
public:
    using json = nlohmann::json;

    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<ConfigError> read() {
        CountingIterator first(text_.data(), text_.data(), &consumed_);
        CountingIterator last(text_.data(), text_.data() + text_.size(), &consumed_);
        if (!json::sax_parse(first, last, this) && !error_)
            fail("reading stopped", consumed_);
        return error_;
    }

    QuabConfig& config() { return config_; }

    // ---- SAX events ----

    bool null() {
        Target t = next_target();
        if (auto p = std::get_if<std::optional<std::string>*>(&t)) {
            (*p)->reset();
            return true;
        }
        return mismatch(t, unexpected_null());
    }

    bool boolean(bool value) {
        Target t = next_target();
        if (auto p = std::get_if<bool*>(&t)) {
            **p = value;
            return true;
        }
        return mismatch(t, unexpected_bool(value));
    }

    bool number_unsigned(json::number_unsigned_t value) {
        Target t = next_target();
        std::size_t at = number_end();
        if (auto p = std::get_if<double*>(&t)) {
            **p = static_cast<double>(value);
            return true;
        }
        if (auto p = std::get_if<std::uint32_t*>(&t)) {
            if (value > std::numeric_limits<std::uint32_t>::max())
                return fail(invalid_value(unexpected_unsigned(value), "u32"), at);
            **p = static_cast<std::uint32_t>(value);
            return true;
        }
        return mismatch(t, unexpected_unsigned(value), at);
    }

    bool number_integer(json::number_integer_t value) {
        Target t = next_target();
        std::size_t at = number_end();
        if (auto p = std::get_if<double*>(&t)) {
            **p = static_cast<double>(value);
            return true;
        }
        if (auto p = std::get_if<std::uint32_t*>(&t)) {
            // Only negative integers come here, and "-0".
            if (value < 0) return fail(invalid_value(unexpected_signed(value), "u32"), at);
            **p = static_cast<std::uint32_t>(value);
            return true;
        }
        return mismatch(t, unexpected_signed(value), at);
    }

    bool number_float(json::number_float_t value, const json::string_t&) {
        Target t = next_target();
        std::size_t at = number_end();
        if (auto p = std::get_if<double*>(&t)) {
            **p = value;
            return true;
        }
        return mismatch(t, unexpected_float(value), at);
    }

    bool string(json::string_t& value) {
        Target t = next_target();
        if (auto p = std::get_if<std::string*>(&t)) {
            **p = std::move(value);
            return true;
        }
        if (auto p = std::get_if<std::optional<std::string>*>(&t)) {
            **p = std::move(value);
            return true;
        }
        return mismatch(t, unexpected_string(value));
    }

    bool binary(json::binary_t&) { return fail("unexpected binary value", consumed_); }

    bool start_object(std::size_t) {
        Target t = next_target();
        if (std::holds_alternative<Skip>(t)) {
            frames_.emplace_back(SkipFrame{});
            return true;
        }
        if (auto record = record_of(t)) {
            frames_.emplace_back(RecordFrame{*record, false});
            return true;
        }
        return mismatch(t, unexpected_map());
    }

    bool start_array(std::size_t) {
        Target t = next_target();
        if (std::holds_alternative<Skip>(t)) {
            frames_.emplace_back(SkipFrame{});
            return true;
        }
        if (auto p = std::get_if<std::vector<WindowConfig>*>(&t)) {
            frames_.emplace_back(ListFrame{*p});
            return true;
        }
        if (auto record = record_of(t)) {
            frames_.emplace_back(RecordFrame{*record, true});
            return true;
        }
        return mismatch(t, unexpected_sequence());
    }

    bool key(json::string_t& key) {
        auto* frame = std::get_if<RecordFrame>(&frames_.back());
        if (!frame) return true;  // inside a skipped value
        const auto fields = layout_of(frame->record).fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != key) continue;
            if (frame->seen[i]) return fail(duplicate_field(key), consumed_);
            frame->seen[i] = true;
            frame->pending = field_of(frame->record, i);
            return true;
        }
        frame->pending = Skip{};
        return true;
    }

    bool end_object() {
        if (auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
            const auto fields = layout_of(frame->record).fields;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].required && !frame->seen[i])
                    return fail(missing_field(fields[i].key), consumed_);
        }
        return close();
    }

    bool end_array() {
        if (auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
            const RecordLayout& layout = layout_of(frame->record);
            if (frame->count > layout.fields.size())
                return fail(invalid_length(frame->count, layout.with_length), consumed_);
            for (std::size_t i = frame->count; i < layout.fields.size(); ++i)
                if (!layout.fields[i].default_in_array)
                    return fail(invalid_length(frame->count, layout.with_length), consumed_);
        }
        return close();
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) {
        // The position counts the end of input as one more byte read.
        std::size_t at = std::min(position, text_.size());
        return fail(complete_ ? "trailing characters" : syntax_message(ex), at);
    }

private:
    // Where the value that is starting now goes.
    Target next_target() {
        if (frames_.empty()) return &config_;
        Frame& top = frames_.back();
        if (auto* list = std::get_if<ListFrame>(&top)) return NewWindow{list->list};
        if (auto* record = std::get_if<RecordFrame>(&top)) {
            if (!record->array_form) return record->pending;
            std::size_t i = record->count++;
            if (i < layout_of(record->record).fields.size()) return field_of(record->record, i);
        }
        return Skip{};  // inside a skipped value, or past the last field of an array
    }

    std::optional<RecordPtr> record_of(const Target& t) {
        if (auto p = std::get_if<QuabConfig*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<PlatformSpecific<std::string>*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<PlatformSpecific<bool>*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<NewWindow>(&t)) {
            p->list->emplace_back();
            return RecordPtr{&p->list->back()};
        }
        return std::nullopt;
    }

    bool close() {
        frames_.pop_back();
        if (frames_.empty()) complete_ = true;
        return true;
    }

    // A value of the wrong kind; values of unknown keys are taken as they come.
    bool mismatch(const Target& t, const std::string& found, std::size_t at) {
        if (std::holds_alternative<Skip>(t)) return true;
        return fail(invalid_type(found, expectation(t)), at);
    }
    bool mismatch(const Target& t, const std::string& found) { return mismatch(t, found, consumed_); }

    // A number is known only once the parser has read the byte after it.
    std::size_t number_end() const {
        if (consumed_ > 0) {
            char last = text_[consumed_ - 1];
            if (last < '0' || last > '9') return consumed_ - 1;
        }
        return consumed_;
    }

    bool fail(std::string message, std::size_t at) {
        ConfigError error{std::move(message)};
        error.line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < at; ++i) {
            if (text_[i] == '\n') {
                ++error.line;
                line_start = i + 1;
            }
        }
        error.column = at - line_start;
        error_ = std::move(error);
        return false;
    }

    std::string_view text_;
    std::size_t consumed_ = 0;
    QuabConfig config_;
    std::vector<Frame> frames_;
    bool complete_ = false;
    std::optional<ConfigError> error_;
};

}  // namespace

platform::Result<QuabConfig, ConfigError> read_quab_config(std::string_view text) {
    Reader reader(text);
    if (auto error = reader.read()) return platform::Err<ConfigError>{std::move(*error)};
    return std::move(reader.config());
}

}  // namespace quab
