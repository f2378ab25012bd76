/*
 * Runs an executable as a child process in a chosen directory and collects its output and exit
 * status, with helpers for the files around it. A test can fill a TempDir, pass its path to
 * run_program and then compare the result and the files left. A failed fork throws in the parent,
 * while a failed chdir or exec in the child shows as exit status 126 or 127.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gsttest-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the directory's permissions, which would block the removal. The
  // error_code overloads report failure without throwing from the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
  std::ofstream f(path_ / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + name);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::map<std::string, std::string> TempDir::files() const {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    if (e.is_regular_file()) out[e.path().filename().string()] = read(e.path().filename().string());
  return out;
}

namespace {

std::string drain(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k <= 0) break;
    s.append(buf, static_cast<std::size_t>(k));
  }
  return s;
}

}  // namespace

RunResult run_program(const std::string& exe, const std::filesystem::path& dir,
                      const std::function<void()>& in_child) {
  // Output goes to files rather than pipes so that a large output cannot block the child.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit skips the atexit handlers and stdio flushing that the child inherited from the parent.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    // Runs after the redirections, so it can replace or close the standard streams set up above.
    if (in_child) in_child();
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // The child's descriptors share their file offsets with these, so its writes leave them at the
  // end and they must be rewound before reading.
  lseek(fileno(out), 0, SEEK_SET);
  lseek(fileno(err), 0, SEEK_SET);
  r.out = drain(fileno(out));
  r.err = drain(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return r;
}

std::string drevok_exe() { return GST_DREVOK_EXE; }
std::string fanlir_exe() { return GST_FANLIR_EXE; }

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // Without a CR, find gives npos and substr keeps the whole line.
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

}  // namespace testing_support
