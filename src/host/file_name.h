// CFileName: splits engine paths ("\" separated, multi-byte aware).
#pragma once

#include <string>

namespace velmora {

class CFileName {
 public:
  CFileName(std::string path, int charsetMode);

  const std::string& Path() const { return path_; }
  // Text before the last separator; "" when there is none.
  std::string Folder() const;
  // Folder() with the separator appended (nothing when the folder is "").
  std::string FolderWithSeparator() const;
  // Last component up to its first ".".
  std::string BaseName() const;
  // Text after the first "." of the last component; "" when there is none.
  std::string Extension() const;
  // The path without its extension.
  std::string WithoutExtension() const;

 private:
  std::size_t LastSeparator() const;  // npos when none
  std::size_t FirstDotOfLast() const;  // npos when none

  std::string path_;
  char separator_ = '\\';
  int charsetMode_;
};

}  // namespace velmora
