#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Tests that need real files create them here.
#include <string>

namespace korvo::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of a name inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes the bytes to a file in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The whole content of a file, or an empty string when it cannot be read.
  static std::string Read(const std::string& path);

 private:
  std::string path_;
};

}  // namespace korvo::test
