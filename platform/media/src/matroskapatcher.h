// Keeps a Matroska file that is still being written truthful for whoever reads it
// cut short (the program died, the disk filled): the length in its Info element is
// rewritten with the end of the last complete cluster on disk, in the place the
// muxer reserves for it and fills only when the file is completed.
#pragma once

#include <cstdint>

namespace orvmedia {

class MatroskaPatcher {
public:
    // fd: the file, open for reading and writing, with its head written. False when
    // the head has no reserved place for the length (nothing is patched then).
    bool attach(int fd);
    bool isAttached() const { return m_durationAt >= 0; }

    // Follows the clusters completed since the last call and writes the length:
    // the last block's time plus frameMs. False when the write failed.
    bool update(double frameMs);
    // The length last written, in milliseconds (-1: none yet).
    double durationMs() const { return m_written; }

    // Whether the file at fd was completed by its muxer: its Segment has a size.
    // False also for a file that is no Matroska.
    static bool isCompleted(int fd);

private:
    int m_fd = -1;
    std::int64_t m_durationAt = -1;  // the reserved Void in Info
    std::int64_t m_scanAt = -1;      // the next level-1 element not yet followed
    double m_lastBlockMs = -1;
    double m_written = -1;
};

}  // namespace orvmedia
