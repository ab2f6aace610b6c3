/*
 * Writes a value by walking it recursively into the caller's string, and reads plain text by
 * recursive descent with one cursor. Writing falls back leaf by leaf: a float or a string that
 * needs escapes goes to the thread's kept serializer, while the containers around it are still
 * written here. Reading is all or nothing: the first thing that doesn't fit makes every level
 * return false, and the half-built value is dropped.
 */
#include "net/JsonText.h"

#include <cstdint>
#include <memory>

namespace tolvani::net {
namespace {

using json = nlohmann::json;

// Appends to whichever string it is pointed at.
class StringSink final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    void write_character(char c) override { target->push_back(c); }
    void write_characters(const char* s, std::size_t length) override { target->append(s, length); }
    std::string* target = nullptr;
};

// nlohmann's serializer, one a thread and kept: making one costs a locale query, a 512-byte
// indent string and an adapter allocation, more than a small payload's dump itself.
class FullWriter {
public:
    // The serializer is tied to its sink for life, so output is redirected by pointing the sink at
    // `out` for the length of one dump. The target must be set before dump, which writes through
    // it unchecked.
    void Append(std::string& out, const json& value) {
        sink_->target = &out;
        serializer_.dump(value, false, false, 0);
        sink_->target = nullptr;
    }

private:
    // Must stay declared before serializer_, which takes it during construction.
    std::shared_ptr<StringSink> sink_ = std::make_shared<StringSink>();
    nlohmann::detail::serializer<json> serializer_{sink_, ' ', json::error_handler_t::replace};
};

FullWriter& Full() {
    thread_local FullWriter writer;
    return writer;
}

// Printable ASCII without quote or backslash is its own JSON text (nlohmann writes DEL as it is).
bool IsPlain(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

// The text must have passed IsPlain: nothing is escaped here, and a quote inside would end the
// JSON string early.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
}

// Digits come out lowest first, so the buffer fills from its end: 305 puts 5, 0, 3 at places 23,
// 22, 21 and appends three characters from 21. The loop body runs once even for 0, which gives
// "0". The largest 64-bit value has 20 digits and fits.
template <typename Unsigned>
void AppendDigits(std::string& out, Unsigned value) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(digits + at, sizeof digits - at);
}

// The text a parse reads from; each step fails (false) on what it does not take.
class PlainReader {
public:
    explicit PlainReader(std::string_view text) : text_(text) {}

    // Only white space may follow the value, so "1 2" is refused.
    bool Document(json& out) {
        if (!Value(out)) return false;
        SkipSpace();
        return at_ == text_.size();
    }

private:
    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
    }

    // Without a match only white space is consumed, so a caller can try ',' and then the closing
    // bracket at the same place.
    bool Take(char c) {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Near the end substr gives a shorter piece, so "tru" simply fails to match. Of "truex" the
    // first four characters are taken and the x is refused by whoever reads next.
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // `out` counts only when the result is true: "trux" sets it to true before Word refuses.
    bool Value(json& out) {
        SkipSpace();
        if (at_ == text_.size()) return false;
        switch (text_[at_]) {
            case '{': return Object(out);
            case '[': return Array(out);
            case '"': {
                std::string_view text;
                if (!String(text)) return false;
                out = std::string(text);
                return true;
            }
            case 't': out = true; return Word("true");
            case 'f': out = false; return Word("false");
            case 'n': out = nullptr; return Word("null");
            default: return Number(out);
        }
    }

    // Gives a view into the source, without a copy: with no escapes allowed, the raw bytes are the
    // value. The cursor must be on the opening quote; text that ends before the closing one is
    // refused.
    bool String(std::string_view& text) {
        ++at_;  // the opening quote
        std::size_t start = at_;
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == '"') {
                text = text_.substr(start, at_ - start);
                ++at_;
                return true;
            }
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte > 0x7f || c == '\\') return false;
            ++at_;
        }
        return false;
    }

    // Whole numbers only, as nlohmann keeps them: unsigned when positive, signed when negative.
    bool Number(json& out) {
        bool negative = text_[at_] == '-';
        if (negative) ++at_;
        std::size_t start = at_;
        std::uint64_t value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
            ++at_;
        }
        std::size_t digits = at_ - start;
        // Eighteen digits fit both signed and unsigned 64 bits; a longer run may wrap in the loop
        // above but is refused here. "0" passes and "05" doesn't. A lone "-", or a character that
        // starts no value, has no digits and ends here too.
        if (digits == 0 || digits > 18 || (digits > 1 && text_[start] == '0')) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        // "-0" becomes a signed 0, which AppendJson writes as "0".
        if (negative) out = -static_cast<std::int64_t>(value);
        else out = value;
        return true;
    }

    bool Array(json& out) {
        ++at_;
        out = json::array();
        // The empty array is settled before the loop, so a value must follow each comma: in "[1,]"
        // the bracket reaches Number, which finds no digits and fails.
        if (Take(']')) return true;
        do {
            json element;
            if (!Value(element)) return false;
            out.get_ref<json::array_t&>().push_back(std::move(element));
        } while (Take(','));
        return Take(']');
    }

    bool Object(json& out) {
        ++at_;
        out = json::object();
        if (Take('}')) return true;
        auto& members = out.get_ref<json::object_t&>();
        do {
            SkipSpace();
            std::string_view key;
            // The end is tested before the character is read. A trailing comma, as in {"a":1,},
            // fails here because the next character isn't a quote.
            if (at_ == text_.size() || text_[at_] != '"' || !String(key) || !Take(':')) return false;
            json value;
            if (!Value(value)) return false;
            // A repeated key keeps its last value, as nlohmann's parser does.
            members[std::string(key)] = std::move(value);
        } while (Take(','));
        return Take('}');
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    if (IsPlain(text)) return AppendQuoted(out, text);
    Full().Append(out, json(std::string(text)));
}

void AppendJson(std::string& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            out.push_back('{');
            bool first = true;
            // Members come in the map's key order, not the order they were added: b then a is
            // written as {"a":2,"b":1}.
            for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                AppendJsonString(out, key);
                out.push_back(':');
                AppendJson(out, member);
            }
            out.push_back('}');
            return;
        }
        case json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const json& element : value.get_ref<const json::array_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                AppendJson(out, element);
            }
            out.push_back(']');
            return;
        }
        case json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (IsPlain(text)) return AppendQuoted(out, text);
            return Full().Append(out, value);
        }
        case json::value_t::number_unsigned: return AppendDigits(out, value.get<std::uint64_t>());
        case json::value_t::number_integer: {
            auto number = value.get<std::int64_t>();
            if (number >= 0) return AppendDigits(out, static_cast<std::uint64_t>(number));
            out.push_back('-');
            // Negates in unsigned arithmetic, because the lowest 64-bit integer has no positive
            // signed counterpart. For -5 the cast gives 2^64 - 5, and 0 minus that wraps to 5.
            return AppendDigits(out, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(number));
        }
        case json::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); return;
        case json::value_t::null: out.append("null"); return;
        default: return Full().Append(out, value);  // floats, binary, discarded: nlohmann's own text
    }
}

// Empty or blank text gives nullopt too, since Value finds nothing to read.
std::optional<json> ParsePlainJson(std::string_view text) {
    json value;
    if (!PlainReader(text).Document(value)) return std::nullopt;
    return value;
}

}  // namespace tolvani::net
