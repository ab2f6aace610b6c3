#pragma once
// A web form: text fields and PNG file fields, in the order they were added, and its two wire
// encodings. Without file fields a form is sent URL-encoded; with one, as multipart form data.

#include <string>
#include <string_view>
#include <vector>

namespace tolvani::net {

class HttpForm {
public:
    struct Field {
        std::string name;
        std::string value;  // the text, or the file's bytes
        bool isFile = false;
        std::string fileName;
        std::string contentType;
    };

    HttpForm& Add(std::string name, std::string value);
    HttpForm& Add(std::string name, long long value);
    HttpForm& AddFile(std::string name, std::string bytes, std::string fileName, std::string contentType = "image/png");

    const std::vector<Field>& Fields() const { return fields_; }
    bool HasFiles() const;
    bool Empty() const { return fields_.empty(); }
    // The text value of the first field of that name, or nullptr.
    const std::string* Find(std::string_view name) const;

    // application/x-www-form-urlencoded: ASCII letters, digits and *-._ as they are, space as
    // '+', every other byte as %XX in upper case. File fields, if any, are left out.
    std::string UrlEncoded() const;
    // multipart/form-data with the given boundary (which must not occur in any value).
    std::string Multipart(std::string_view boundary) const;
    // A boundary that occurs in no value of this form.
    std::string MakeBoundary() const;
    // For the development log: the fields URL-encoded, each value masked unless its field is a
    // harmless one (engine::MaskForm); files by their size only.
    std::string DescribeForLog() const;

private:
    std::vector<Field> fields_;
};

std::string UrlEncodeComponent(std::string_view text);

}  // namespace tolvani::net
