/*
 * Reads a QuabConfig from JSON in one pass, storing each value in its member as the parser reports
 * it, without building a document tree. The parser calls Reader's event methods; a stack of frames
 * records the open containers, and next_target turns the top frame into a typed pointer for the
 * coming value. Field tables supply the names, the rules for absent fields and the order used when
 * a record is written as an array. The first error ends the parse and is reported with a line and
 * column worked out from the bytes consumed.
 */
#include "src/app/config.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/core/json_error.h"
#include "platform/policy/json_text.h"
#include "src/util/text.h"

namespace quab {

std::string ConfigError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

using platform::duplicate_field;
using platform::invalid_length;
using platform::invalid_type;
using platform::invalid_value;
using platform::missing_field;
using platform::unexpected_bool;
using platform::unexpected_float;
using platform::unexpected_map;
using platform::unexpected_null;
using platform::unexpected_sequence;
using platform::unexpected_signed;
using platform::unexpected_string;
using platform::unexpected_unsigned;

// ---- Where the next JSON value goes ----------------------------------------

struct Skip {};  // an unknown key's value
// Carries the list, not an element: record_of appends the window once an object or array really
// starts, so a value of the wrong kind adds none.
struct NewWindow {
    std::vector<WindowConfig>* list;
};  // the next element of `windows`

using Target = std::variant<Skip, bool*, std::string*, std::optional<std::string>*, double*, std::uint32_t*,
                            std::vector<WindowConfig>*, NewWindow, QuabConfig*, PlatformSpecific<std::string>*,
                            PlatformSpecific<bool>*>;

using RecordPtr = std::variant<QuabConfig*, WindowConfig*, PlatformSpecific<std::string>*, PlatformSpecific<bool>*>;

// These names appear in messages only, both for a wrong kind of value and for a wrong array
// length.
constexpr std::string_view quab_record = "struct QuabConfig";
constexpr std::string_view window_record = "struct WindowConfig";
constexpr std::string_view platform_record = "struct PlatformSpecific";

// The empty text for Skip never reaches a message, because mismatch accepts such values first. The
// visitor needs an overload for every alternative, so a new Target type does not compile until it
// has one here.
std::string_view expectation(const Target& target) {
    struct Visitor {
        std::string_view operator()(Skip) const { return ""; }
        std::string_view operator()(bool*) const { return "a boolean"; }
        std::string_view operator()(std::string*) const { return "a string"; }
        std::string_view operator()(std::optional<std::string>*) const { return "a string"; }
        std::string_view operator()(double*) const { return "f64"; }
        std::string_view operator()(std::uint32_t*) const { return "u32"; }
        std::string_view operator()(std::vector<WindowConfig>*) const { return "a sequence"; }
        std::string_view operator()(NewWindow) const { return window_record; }
        std::string_view operator()(QuabConfig*) const { return quab_record; }
        std::string_view operator()(PlatformSpecific<std::string>*) const { return platform_record; }
        std::string_view operator()(PlatformSpecific<bool>*) const { return platform_record; }
    };
    return std::visit(Visitor{}, target);
}

// ---- The records' fields -----------------------------------------------------

using QuabField = RecordField<QuabConfig, std::vector<WindowConfig>, PlatformSpecific<std::string>,
                              PlatformSpecific<bool>, std::string, bool>;

// The order is part of the format: in array form, values are matched to fields by position, so the
// first is "windows" and the seventh "multi_window". Moving or inserting an entry changes what
// existing arrays mean.
constexpr auto quab_fields = std::to_array<QuabField>({
    {"windows", required_field, &QuabConfig::windows},
    {"user_agent", required_field, &QuabConfig::user_agent},
    {"system_tray", required_field, &QuabConfig::system_tray},
    {"system_tray_path", required_field, &QuabConfig::system_tray_path},
    {"proxy_url", required_field, &QuabConfig::proxy_url},
    {"multi_instance", defaulted_field, &QuabConfig::multi_instance},
    {"multi_window", defaulted_field, &QuabConfig::multi_window},
});

// A variable template, so that the string and the bool variants share one set of names and rules.
template <class T>
constexpr auto platform_fields = std::to_array<RecordField<PlatformSpecific<T>, T>>({
    {"macos", required_field, &PlatformSpecific<T>::macos},
    {"linux", required_field, &PlatformSpecific<T>::linux},
    {"windows", required_field, &PlatformSpecific<T>::windows},
});

// These overloads let the generic lambdas below find the table for whichever record type a
// RecordPtr holds.
const auto& fields_of(const QuabConfig&) { return quab_fields; }
const auto& fields_of(const WindowConfig&) { return window_fields; }
template <class T>
const auto& fields_of(const PlatformSpecific<T>&) {
    return platform_fields<T>;
}

std::string_view record_name(const QuabConfig&) { return quab_record; }
std::string_view record_name(const WindowConfig&) { return window_record; }
template <class T>
std::string_view record_name(const PlatformSpecific<T>&) {
    return platform_record;
}

// Sizes the bitset in RecordFrame, so it must cover the largest table. The bool variant stands for
// both platform tables, which have the same length.
constexpr std::size_t most_fields = std::max({quab_fields.size(), window_fields.size(), platform_fields<bool>.size()});

// A record's fields seen without their members.
struct FieldView {
    std::string_view key;
    FieldRule rule;
};

std::size_t field_count(const RecordPtr& record) {
    return std::visit([](auto* r) { return fields_of(*r).size(); }, record);
}

FieldView field_at(const RecordPtr& record, std::size_t i) {
    return std::visit(
        [i](auto* r) {
            const auto& field = fields_of(*r)[i];
            return FieldView{field.key, field.rule};
        },
        record);
}

// Two visits are needed: the outer one finds the record's type, the inner one the member's type.
// The result points into the record itself, so the record must not move while the target is in
// use.
Target field_of(const RecordPtr& record, std::size_t i) {
    return std::visit(
        [i](auto* r) {
            return std::visit([r](auto member) -> Target { return &(r->*member); }, fields_of(*r)[i].member);
        },
        record);
}

// The expectation of "invalid length": "struct WindowConfig with 27 elements".
std::string with_length(const RecordPtr& record) {
    return std::visit(
        [](auto* r) {
            return std::string(record_name(*r)) + " with " + std::to_string(fields_of(*r).size()) + " elements";
        },
        record);
}

// ---- Reader state --------------------------------------------------------------

struct RecordFrame {
    RecordPtr record;
    // Tells which of the following members count: seen and pending for an object, count for an
    // array.
    bool array_form = false;
    std::bitset<most_fields> seen;  // object form: fields given so far
    std::size_t count = 0;          // array form: values read so far
    Target pending = Skip{};        // object form: where the value after the last key goes
};

struct ListFrame {
    std::vector<WindowConfig>* list;
};

// Pushed for each container inside an ignored value, so that every end event has its own frame to
// pop.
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

    // All copies share one counter through the pointer, so the count stays right when the parser
    // copies its iterators.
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
    // Comparing positions is enough, since both ends come from the same text.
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

// The handler passed to the SAX parser: an event returns true to go on and false to stop, and
// false comes only from fail. It keeps a view of the text, which must outlive it, and its state is
// not reset, so one Reader serves one read.
class Reader {
public:
    using json = nlohmann::json;

    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<ConfigError> read() {
        CountingIterator first(text_.data(), text_.data(), &consumed_);
        CountingIterator last(text_.data(), text_.data() + text_.size(), &consumed_);
        // Makes sure a stopped parse never looks like success: if no event recorded an error, a
        // general one is set.
        if (!json::sax_parse(first, last, this) && !error_) fail("reading stopped", consumed_);
        return error_;
    }

    // Complete only after read has returned no error; otherwise it holds whatever was stored
    // before the failure.
    QuabConfig& config() { return config_; }

    // ---- SAX events ----

    bool null() {
        // Each value event must call next_target exactly once, even if it then fails, because the
        // call advances the position in array form.
        Target t = next_target();
        // An optional string is the only kind of target that accepts null.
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
        // Whole numbers are accepted for floating-point fields, so 2 is stored as 2.0.
        if (auto p = std::get_if<double*>(&t)) {
            **p = static_cast<double>(value);
            return true;
        }
        if (auto p = std::get_if<std::uint32_t*>(&t)) {
            // 4294967295 still fits; 4294967296 is refused, since the cast would turn it into 0.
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
        // Integer fields take no floats, not even one with a whole value: 2.0 for a u32 is an
        // invalid type.
        return mismatch(t, unexpected_float(value), at);
    }

    bool string(json::string_t& value) {
        Target t = next_target();
        // The parser passes its string by non-const reference, so the text can be moved out
        // without a copy.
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

    // JSON text has no binary values, but the parser's handler interface demands this method.
    bool binary(json::binary_t&) { return fail("unexpected binary value", consumed_); }

    bool start_object(std::size_t) {
        Target t = next_target();
        // The frame makes everything inside the unknown value resolve to Skip until the matching
        // end event.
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
        // Only `windows` is a real list. Any other array that is accepted is a record written as
        // its values in table order.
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
        for (std::size_t i = 0; i < field_count(frame->record); ++i) {
            if (field_at(frame->record, i).key != key) continue;
            // Only known keys are checked for repetition; an unknown key may occur twice, as its
            // values are ignored anyway.
            if (frame->seen[i]) return fail(duplicate_field(key), consumed_);
            frame->seen[i] = true;
            frame->pending = field_of(frame->record, i);
            return true;
        }
        // Replaces the target left by the previous key; otherwise the unknown key's value would
        // overwrite that field.
        frame->pending = Skip{};
        return true;
    }

    bool end_object() {
        if (auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
            for (std::size_t i = 0; i < field_count(frame->record); ++i) {
                FieldView field = field_at(frame->record, i);
                // The first missing required field in table order is reported. An optional one
                // that was not given keeps the value the record was created with.
                if (field.rule.required && !frame->seen[i]) return fail(missing_field(field.key), consumed_);
            }
        }
        return close();
    }

    bool end_array() {
        if (auto* frame = std::get_if<RecordFrame>(&frames_.back())) {
            const std::size_t size = field_count(frame->record);
            // Surplus values were skipped but counted, so nine values for QuabConfig are reported
            // as 9 against "struct QuabConfig with 7 elements".
            if (frame->count > size) return fail(invalid_length(frame->count, with_length(frame->record)), consumed_);
            // A short array passes only if every field left over may be omitted: after two of
            // three platform values, the check starts at index 2, the third field.
            for (std::size_t i = frame->count; i < size; ++i)
                if (!field_at(frame->record, i).rule.default_in_array)
                    return fail(invalid_length(frame->count, with_length(frame->record)), consumed_);
        }
        return close();
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) {
        // The position counts the end of input as one more byte read.
        std::size_t at = std::min(position, text_.size());
        // Once the top-level value has closed, whatever the parser objects to must lie after it,
        // so the library's message is replaced.
        return fail(complete_ ? "trailing characters" : syntax_message(ex), at);
    }

private:
    // Where the value that is starting now goes.
    Target next_target() {
        // No open frame means this is the top-level value, which fills the configuration itself.
        if (frames_.empty()) return &config_;
        Frame& top = frames_.back();
        if (auto* list = std::get_if<ListFrame>(&top)) return NewWindow{list->list};
        if (auto* record = std::get_if<RecordFrame>(&top)) {
            if (!record->array_form) return record->pending;
            // Counts on past the last field, because end_array compares the total with the table
            // size.
            std::size_t i = record->count++;
            if (i < field_count(record->record)) return field_of(record->record, i);
        }
        return Skip{};  // inside a skipped value, or past the last field of an array
    }

    std::optional<RecordPtr> record_of(const Target& t) {
        if (auto p = std::get_if<QuabConfig*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<PlatformSpecific<std::string>*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<PlatformSpecific<bool>*>(&t)) return RecordPtr{*p};
        if (auto p = std::get_if<NewWindow>(&t)) {
            // Growing the vector may move earlier windows, which invalidates pointers into them.
            // That does no harm: a new element starts only when the list frame is on top, so the
            // frames of earlier windows have been popped.
            p->list->emplace_back();
            return RecordPtr{&p->list->back()};
        }
        return std::nullopt;
    }

    bool close() {
        frames_.pop_back();
        // An empty stack after a pop means the top-level value has ended; parse_error relies on
        // this flag.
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
        // A JSON number ends in a digit, so any other last byte is the one read past it: after
        // "12," three bytes are consumed and 2 is returned. At the end of the input there is no
        // such byte.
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
    // Written by CountingIterator through a pointer, so the Reader must stay in place during read.
    std::size_t consumed_ = 0;
    QuabConfig config_;
    // Innermost container last; empty both before the top-level value starts and after it ends.
    std::vector<Frame> frames_;
    bool complete_ = false;
    std::optional<ConfigError> error_;
};

}  // namespace

platform::Result<QuabConfig, ConfigError> read_quab_config(std::string_view text) {
    Reader reader(text);
    // An error returns before the configuration is moved out, so callers never receive a partly
    // filled one.
    if (auto error = reader.read()) return platform::Err<ConfigError>{std::move(*error)};
    return std::move(reader.config());
}

}  // namespace quab
