#pragma once
// An output file replaced only as a whole. Bytes go to a temporary file of its own
// beside it, a hidden name with this process's id and a counter (two writers of one file
// never share a temporary name), which takes the file's name at commit: a reader sees the
// old file or the whole new one, never a part. Without a commit the temporary file is
// removed. Every call goes through the platform seam.
#include <string>
#include <string_view>

namespace tools {

class AtomicFile {
 public:
  // `durable`: commit flushes the content to the disk before the rename, so that the
  // new name never stands for a file a crash has emptied.
  explicit AtomicFile(std::string path, bool durable = true);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Appends bytes (buffered); a write error fails naming the file.
  void append(std::string_view bytes);
  // Writes what is buffered and gives the temporary file the file's name.
  void commit();
  const std::string& path() const noexcept { return path_; }

 private:
  void flush();
  [[noreturn]] void fail_with(int error);

  std::string path_;
  std::string temporary_;
  bool durable_;
  int handle_ = -1;
  std::string buf_;
};

// The whole file at once, through an AtomicFile.
void write_file_atomically(const std::string& path, std::string_view bytes, bool durable = true);

}  // namespace tools
