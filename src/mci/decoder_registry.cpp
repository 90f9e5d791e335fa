#include "decoder_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "ffmpeg_decoder.h"
#include "midi_decoder.h"

namespace mci {

namespace {

const DecoderPlugin* const kPlugins[] = {&kMidiDecoderPlugin, &kFfmpegDecoderPlugin};

// Reads the first bytes of a regular file. O_NONBLOCK keeps a named pipe from blocking the
// open; such a file is refused right after.
bool readHead(const std::string& path, std::array<std::uint8_t, 64>& head, std::size_t& size,
              std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else if (st.st_size == 0) {
        error = "empty file";
    } else {
        const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "empty file";
        } else {
            size = std::size_t(n);
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

OpenedStream openDecoder(const std::string& path, DecoderContext& context) {
    OpenedStream result;
    // The system would open the file named by the part before the NUL, under another name.
    if (path.find('\0') != std::string::npos) {
        result.error = "the name holds a NUL byte";
        return result;
    }
    std::array<std::uint8_t, 64> head{};
    std::size_t size = 0;
    if (!readHead(path, head, size, result.error)) return result;

    std::string first_error;
    for (const DecoderPlugin* plugin : kPlugins) {
        if (!plugin->claims(std::span<const std::uint8_t>(head.data(), size))) continue;
        std::string error;
        result.stream = plugin->open(path, context, error);
        if (result.stream) {
            result.plugin = plugin->name;
            result.error.clear();
            return result;
        }
        // The first plugin that claimed the content knows best why it failed.
        if (first_error.empty()) first_error = std::string(plugin->name) + ": " + error;
    }
    result.error = first_error.empty() ? "no decoder recognises the content" : first_error;
    return result;
}

}  // namespace mci
