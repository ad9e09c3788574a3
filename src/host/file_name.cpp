/*
 * Splits a backslash-separated path into folder, base name and extension. It steps through the
 * path with NextChar under the charset mode, so the trailing byte of a multi-byte character is
 * never taken for a separator or a dot. Each accessor rescans the stored path, and the others all
 * slice around the two positions that LastSeparator and FirstDotOfLast find.
 */
#include "host/file_name.h"

#include "platform/charset.h"

namespace velmora {

CFileName::CFileName(std::string path, int charsetMode) : path_(std::move(path)), charsetMode_(charsetMode) {}

std::size_t CFileName::LastSeparator() const {
  std::size_t last = std::string::npos;
  // Stepping by NextChar skips continuation bytes, and the last match wins: for "a\b\c.png" the
  // result is 3.
  for (std::size_t i = 0; i < path_.size(); i = NextChar(charsetMode_, path_, i)) {
    if (path_[i] == separator_) last = i;
  }
  return last;
}

std::size_t CFileName::FirstDotOfLast() const {
  std::size_t sep = LastSeparator();
  std::size_t start = sep == std::string::npos ? 0 : sep + 1;
  // The first dot after the separator counts, not the last one: in "x\a.b.c" the extension is
  // "b.c" and the base name is "a".
  for (std::size_t i = start; i < path_.size(); i = NextChar(charsetMode_, path_, i)) {
    if (path_[i] == '.') return i;
  }
  return std::string::npos;
}

std::string CFileName::Folder() const {
  std::size_t sep = LastSeparator();
  return sep == std::string::npos ? std::string() : path_.substr(0, sep);
}

std::string CFileName::FolderWithSeparator() const {
  std::string folder = Folder();
  if (!folder.empty()) folder += separator_;
  return folder;
}

std::string CFileName::BaseName() const {
  std::size_t sep = LastSeparator();
  std::size_t start = sep == std::string::npos ? 0 : sep + 1;
  std::size_t dot = FirstDotOfLast();
  // The length is dot - start: for "d\f.txt", start is 2 and dot is 3, so the base name is "f".
  return path_.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string CFileName::Extension() const {
  std::size_t dot = FirstDotOfLast();
  return dot == std::string::npos ? std::string() : path_.substr(dot + 1);
}

std::string CFileName::WithoutExtension() const {
  std::size_t dot = FirstDotOfLast();
  return dot == std::string::npos ? path_ : path_.substr(0, dot);
}

}  // namespace velmora
