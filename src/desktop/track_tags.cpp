// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktop/track_tags.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace sorvinta {

namespace {

constexpr int kIoBufferSize = 16 * 1024;
constexpr std::int64_t kProbeSize = 32 * 1024;
// The containers the sound layer plays; nothing else is probed.
constexpr const char* kContainers = "wav,asf,mp3,mpeg,flac,ogg,aiff";

// The file through its descriptor, with a budget of bytes that reads may take in all.
struct BudgetedFile {
    int fd = -1;
    std::int64_t size = 0;
    // Counts bytes delivered, not file position: a seek costs nothing, while reading the same part
    // twice is charged twice.
    std::int64_t budget = kTagByteBudget;

    static int read(void* opaque, std::uint8_t* buf, int len) {
        auto* f = static_cast<BudgetedFile*>(opaque);
        if (f->budget <= 0) return AVERROR_EOF;
        // With 100 bytes of budget left, a request for 16384 is cut to 100, and the next call
        // reports end of file although the file goes on.
        if (len > f->budget) len = int(f->budget);
        for (;;) {
            const ssize_t n = ::read(f->fd, buf, std::size_t(len));
            if (n > 0) {
                f->budget -= n;
                return int(n);
            }
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* f = static_cast<BudgetedFile*>(opaque);
        // AVSEEK_SIZE asks for the file's length without moving, a request lseek does not know.
        // AVSEEK_FORCE is likewise only a libavformat hint, so it is masked off before whence
        // reaches lseek.
        if (whence & AVSEEK_SIZE) return f->size;
        whence &= ~AVSEEK_FORCE;
        const off_t r = ::lseek(f->fd, off_t(offset), whence);
        return r < 0 ? AVERROR(errno) : std::int64_t(r);
    }
};

// Installed as io_open, so a demuxer that wants to open a further resource gets an error and only
// the given descriptor is read.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

QString tag(const AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);  // any letter case
    return e && e->value ? QString::fromUtf8(e->value).trimmed() : QString();
}

// Fills the empty fields of `tags` from `dict`.
void take(const AVDictionary* dict, TrackTags& tags) {
    // The first non-empty value wins, so the container's tags go before those of its streams. A
    // value of blanks alone is trimmed to empty and can still be filled later.
    if (tags.title.isEmpty()) tags.title = tag(dict, "title");
    if (tags.artist.isEmpty()) tags.artist = tag(dict, "artist");
    if (tags.album.isEmpty()) tags.album = tag(dict, "album");
}

}  // namespace

TrackTags readTrackTags(const QByteArray& path) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    TrackTags tags;
    BudgetedFile file;
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the fstat check then
    // turns away.
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return tags;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(file.fd);
        return tags;
    }
    file.size = st.st_size;

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    if (auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize))) {
        io = avio_alloc_context(buffer, kIoBufferSize, 0, &file, &BudgetedFile::read, nullptr,
                                &BudgetedFile::seek);
        if (!io) av_free(buffer);
    }
    if (io) format = avformat_alloc_context();
    if (format) {
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->io_open = &refuseNestedOpen;
        format->probesize = kProbeSize;
        // The format context frees this string itself, so it needs an av_malloc'd copy. If the
        // copy fails the open is skipped, since a null whitelist would admit every format.
        format->format_whitelist = av_strdup(kContainers);
        if (format->format_whitelist &&
            avformat_open_input(&format, "", nullptr, nullptr) == 0) {  // frees it on failure
            take(format->metadata, tags);
            // Ogg and FLAC keep their comments on the stream.
            for (unsigned i = 0; i < format->nb_streams; ++i)
                if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    take(format->streams[i]->metadata, tags);
            avformat_close_input(&format);
        } else {
            // Frees the context when the whitelist copy failed; after a failed open the pointer is
            // already null and this does nothing.
            avformat_free_context(format);
        }
    }
    if (io) {
        // Custom I/O is left alone by avformat_close_input. The buffer is freed through io because
        // libavformat may have replaced the one allocated above.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    ::close(file.fd);
    return tags;
}

}  // namespace sorvinta
