// sostavo-bench-floor [--sync] FROM TO: the least any in-place run must do, reading and
// rewriting every byte of the table files. Copies each *.DB file of FROM into TO (same name) with
// plain read and write calls through one buffer, as a copy tool would. With --sync each copy is
// also flushed to disk, as the run flushes what it wrote at the end of each section.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace
{

bool copyFile(const std::string& from, const std::string& to, std::vector<char>& buffer, bool sync)
{
    const int in = open(from.c_str(), O_RDONLY);
    if (in < 0) {
        std::perror(from.c_str());
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(to.c_str());
        close(in);
        return false;
    }
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    if (ok && sync)
        ok = fdatasync(out) == 0;
    if (!ok)
        std::perror(to.c_str());
    close(in);
    return close(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const bool sync = argc == 4 && std::strcmp(argv[1], "--sync") == 0;
    if (argc != 3 + (sync ? 1 : 0)) {
        std::fprintf(stderr, "usage: sostavo-bench-floor [--sync] FROM TO\n");
        return 2;
    }
    const std::string from = argv[argc - 2];
    const std::string to = argv[argc - 1];
    DIR* dir = opendir(from.c_str());
    if (!dir) {
        std::perror(from.c_str());
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    long long files = 0;
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 3, ".DB") != 0)
            continue;
        ok = copyFile(from + "/" + name, to + "/" + name, buffer, sync) && ok;
        ++files;
    }
    closedir(dir);
    std::printf("copied %lld table files\n", files);
    return ok ? 0 : 1;
}
