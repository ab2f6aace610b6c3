/*
 * Turns a list of fields into a request body, either as URL-encoded pairs or as multipart
 * sections, and into a masked line for the log. Multipart() does not check its boundary, so take
 * one from MakeBoundary() after the last field has been added.
 */
#include "net/HttpForm.h"

#include <random>

#include "engine/LogMasking.h"

namespace tolvani::net {
namespace {

// Names and file names go inside a quoted header parameter: quotes and line breaks are escaped
// as browsers do, so a field name can never break out of its header.
std::string QuoteParameter(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out;
}

}  // namespace

std::string UrlEncodeComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that bytes from 0x80 up give a valid index into kHex: 0xE9 has the halves 14
    // and 9 and becomes %E9.
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                     c == '.' || c == '_';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

HttpForm& HttpForm::Add(std::string name, std::string value) {
    fields_.push_back(Field{std::move(name), std::move(value), false, {}, {}});
    return *this;
}

HttpForm& HttpForm::Add(std::string name, long long value) { return Add(std::move(name), std::to_string(value)); }

HttpForm& HttpForm::AddFile(std::string name, std::string bytes, std::string fileName, std::string contentType) {
    fields_.push_back(Field{std::move(name), std::move(bytes), true, std::move(fileName), std::move(contentType)});
    return *this;
}

bool HttpForm::HasFiles() const {
    for (const Field& field : fields_) {
        if (field.isFile) return true;
    }
    return false;
}

const std::string* HttpForm::Find(std::string_view name) const {
    for (const Field& field : fields_) {
        // A file's value is its bytes, so file fields are skipped even when the name matches.
        if (!field.isFile && field.name == name) return &field.value;
    }
    return nullptr;
}

std::string HttpForm::UrlEncoded() const {
    std::string out;
    for (const Field& field : fields_) {
        if (field.isFile) continue;
        // The '=' is written even for an empty name and value, so out is empty only before the
        // first text field.
        if (!out.empty()) out.push_back('&');
        out += UrlEncodeComponent(field.name);
        out.push_back('=');
        out += UrlEncodeComponent(field.value);
    }
    return out;
}

// A file's bytes go in unchanged, with the boundary alone marking where they end. An empty form
// gives just the closing line, such as --B-- for the boundary B.
std::string HttpForm::Multipart(std::string_view boundary) const {
    std::string out;
    for (const Field& field : fields_) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        out += QuoteParameter(field.name);
        out += '"';
        if (field.isFile) {
            out += "; filename=\"";
            out += QuoteParameter(field.fileName);
            out += "\"\r\nContent-Type: ";
            out += field.contentType.empty() ? "application/octet-stream" : QuoteParameter(field.contentType);
        }
        out += "\r\n\r\n";
        out += field.value;
        out += "\r\n";
    }
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

std::string HttpForm::MakeBoundary() const {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device seed;
    std::mt19937_64 random(seed());
    // sizeof counts the closing zero byte: 62 characters give 63, and 63 - 2 = 61 is the last
    // index.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kAlphabet)) - 2);
    for (;;) {
        std::string boundary = "----TolvaniFormBoundary";
        for (int i = 0; i < 24; ++i) boundary.push_back(kAlphabet[pick(random)]);
        bool clashes = false;
        for (const Field& field : fields_) {
            // A value, text or file, that holds the boundary forces a new one, since a reader
            // would end the part there.
            if (field.value.find(boundary) != std::string::npos) clashes = true;
        }
        if (!clashes) return boundary;
    }
}

std::string HttpForm::DescribeForLog() const {
    // UrlEncoded() leaves files out, so the loop adds them after the text fields, whatever their
    // place in the form, with name and size in place of the bytes.
    std::string out = engine::MaskForm(UrlEncoded());
    for (const Field& field : fields_) {
        if (!field.isFile) continue;
        out += out.empty() ? "" : "&";
        out += UrlEncodeComponent(field.name) + "=<file " + field.fileName + ", " + std::to_string(field.value.size()) + " bytes>";
    }
    return out;
}

}  // namespace tolvani::net
