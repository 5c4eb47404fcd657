/*
 * Walks the EBML elements of a Matroska file through its descriptor and overwrites a Void of 11
 * bytes in Info with a Duration element of the same size. attach() comes first: it finds that
 * place and leaves the scan position behind the head elements. Each update() goes on from there
 * over clusters that lie whole within the file, keeps the greatest block time and writes it plus
 * one frame. Reads and writes carry their own offsets (pread, pwrite), so the descriptor's file
 * position stays where its owner left it.
 */
#include "matroskapatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orvmedia {

namespace {

const std::uint32_t kEbml = 0x1A45DFA3;
const std::uint32_t kSegment = 0x18538067;
const std::uint32_t kInfo = 0x1549A966;
const std::uint32_t kCluster = 0x1F43B675;
const std::uint32_t kVoid = 0xEC;
const std::uint32_t kDuration = 0x4489;
const std::uint32_t kTimestamp = 0xE7;
const std::uint32_t kSimpleBlock = 0xA3;
const std::uint32_t kBlockGroup = 0xA0;
const std::uint32_t kBlock = 0xA1;
const int kDurationElementSize = 11;  // 2 bytes of id, 1 of size, an 8-byte float

// One element's head as read from the file.
struct Element {
    std::uint32_t id = 0;
    std::int64_t data = 0;   // where its content starts
    std::int64_t size = -1;  // -1: unknown (still being written)
    // Has a meaning only for a known size, so callers test size for -1 before they use it.
    std::int64_t end() const { return data + size; }
};

bool readAt(int fd, std::int64_t at, unsigned char* buf, int n)
{
    // pread may give fewer bytes than asked for, hence the loop; an error or the end of the file
    // before n bytes gives false.
    int got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf + got, size_t(n - got), off_t(at + got));
        if (r <= 0)
            return false;
        got += int(r);
    }
    return true;
}

// A variable-length number at p (at most left bytes); its length, 0 when invalid.
int vint(const unsigned char* p, int left, std::uint64_t* value, bool keepMarker, bool* allOnes = nullptr)
{
    // A first byte of 0 has no marker bit, and the loop below would never end on it.
    if (left < 1 || p[0] == 0)
        return 0;
    int len = 1;
    // The length is the number of leading zero bits plus one: 0xA3 gives 1, 0x44 gives 2, 0x1A
    // gives 4.
    while (!(p[0] & (0x80 >> (len - 1))))
        ++len;
    if (len > left || len > 8)
        return 0;
    // Ids are compared with their marker bit, sizes are used without it: 44 89 as an id is 0x4489,
    // while 0x88 as a size is 8.
    std::uint64_t v = keepMarker ? p[0] : (p[0] & (0xFF >> len));
    bool ones = (p[0] | (0xFF << (8 - len))) == 0xFF;
    for (int i = 1; i < len; ++i) {
        v = (v << 8) | p[i];
        ones = ones && p[i] == 0xFF;
    }
    *value = v;
    if (allOnes)
        *allOnes = ones;
    return len;
}

bool readElement(int fd, std::int64_t at, Element* e)
{
    // Room for the longest head: 4 bytes of id and 8 of size.
    unsigned char buf[12];
    std::memset(buf, 0, sizeof buf);
    int n = 0;
    while (n < int(sizeof buf)) {
        const ssize_t r = ::pread(fd, buf + n, sizeof buf - size_t(n), off_t(at + n));
        // Not a failure yet: an element near the end of the file can be shorter than 12 bytes, and
        // vint() is told how many arrived.
        if (r <= 0)
            break;
        n += int(r);
    }
    std::uint64_t id = 0, size = 0;
    const int idLen = vint(buf, n, &id, true);
    if (!idLen || idLen > 4)
        return false;
    bool unknown = false;
    const int sizeLen = vint(buf + idLen, n - idLen, &size, false, &unknown);
    if (!sizeLen)
        return false;
    e->id = std::uint32_t(id);
    e->data = at + idLen + sizeLen;
    e->size = unknown ? -1 : std::int64_t(size);
    return true;
}

std::int64_t fileSize(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// The Segment's element after the EBML head; false when there is none.
bool findSegment(int fd, Element* segment)
{
    Element head;
    return readElement(fd, 0, &head) && head.id == kEbml && head.size >= 0 && readElement(fd, head.end(), segment)
           && segment->id == kSegment;
}

}  // namespace

bool MatroskaPatcher::attach(int fd)
{
    // The descriptor is kept but not closed here; it must stay open as long as update() is called.
    m_fd = fd;
    m_durationAt = m_scanAt = -1;
    m_lastBlockMs = m_written = -1;
    Element segment;
    if (!findSegment(fd, &segment))
        return false;
    const std::int64_t size = fileSize(fd);
    // The level-1 elements of the head: Info holds the reserved place, the first
    // cluster comes after them.
    for (std::int64_t at = segment.data; at < size;) {
        Element e;
        if (!readElement(fd, at, &e) || e.size < 0)
            return false;
        if (e.id == kCluster)
            break;
        if (e.id == kInfo) {
            for (std::int64_t in = e.data; in < e.end();) {
                Element child;
                if (!readElement(fd, in, &child) || child.size < 0)
                    return false;
                // The span is measured from the element's first byte, head included: 1 byte of id,
                // 1 of size and 9 of content make 11, which the new element then fills exactly.
                if (child.id == kVoid && child.end() - in == kDurationElementSize)
                    m_durationAt = in;
                in = child.end();
            }
        }
        at = e.end();
        m_scanAt = at;
    }
    return m_durationAt >= 0;
}

bool MatroskaPatcher::update(double frameMs)
{
    if (m_durationAt < 0)
        return true;
    const std::int64_t size = fileSize(m_fd);
    // Complete clusters only: one still being written is not followed yet.
    for (;;) {
        Element cluster;
        // m_scanAt stays put here, so the next call tries the same element again once more of it
        // is on disk.
        if (!readElement(m_fd, m_scanAt, &cluster) || cluster.size < 0 || cluster.end() > size)
            break;
        if (cluster.id == kCluster) {
            std::uint64_t base = 0;
            for (std::int64_t in = cluster.data; in < cluster.end();) {
                Element child;
                if (!readElement(m_fd, in, &child) || child.size < 0)
                    break;
                unsigned char buf[12] = {0};
                const int n = int(std::min<std::int64_t>(child.size, sizeof buf));
                // The cluster's time as a big-endian integer: bytes 03 E8 give 1000. Block times
                // are relative to it, so it has to come before the blocks.
                if (child.id == kTimestamp && readAt(m_fd, child.data, buf, n)) {
                    base = 0;
                    for (int i = 0; i < n; ++i)
                        base = (base << 8) | buf[i];
                }
                Element block = child;
                // A group's Block is expected as its first child; id 0 makes the test below pass
                // over the group. child stays untouched, as the walk continues from its end.
                if (child.id == kBlockGroup && !(readElement(m_fd, child.data, &block) && block.id == kBlock))
                    block.id = 0;
                if ((block.id == kSimpleBlock || block.id == kBlock) && block.size >= 4
                    && readAt(m_fd, block.data, buf, int(std::min<std::int64_t>(block.size, sizeof buf)))) {
                    std::uint64_t track = 0;
                    const int len = vint(buf, 8, &track, false);
                    if (len && len + 2 <= block.size) {
                        // The block's time is signed: with base 1000, bytes FF FE mean -2 and give
                        // 998. len is at most 8, so both bytes lie within buf.
                        const std::int16_t rel = std::int16_t((buf[len] << 8) | buf[len + 1]);
                        const double t = double(std::int64_t(base) + rel);
                        // Blocks of different tracks need not come in time order, so the greatest
                        // time counts.
                        if (t > m_lastBlockMs)
                            m_lastBlockMs = t;
                    }
                }
                in = child.end();
            }
        }
        m_scanAt = cluster.end();
    }
    if (m_lastBlockMs < 0)
        return true;
    const double duration = m_lastBlockMs + frameMs;
    if (duration == m_written)
        return true;
    // Id 44 89, then 0x88 for a size of 8, then the double with its high byte first: 1000.0
    // becomes 40 8F 40 and five zero bytes.
    unsigned char element[kDurationElementSize] = {0x44, 0x89, 0x88};
    std::uint64_t bits;
    std::memcpy(&bits, &duration, sizeof bits);
    for (int i = 0; i < 8; ++i)
        element[3 + i] = (unsigned char)(bits >> (56 - 8 * i));
    // A short write counts as failed too; m_written then keeps its old value, so the next update()
    // writes again.
    if (::pwrite(m_fd, element, sizeof element, off_t(m_durationAt)) != ssize_t(sizeof element))
        return false;
    m_written = duration;
    return true;
}

bool MatroskaPatcher::isCompleted(int fd)
{
    Element segment;
    return findSegment(fd, &segment) && segment.size >= 0;
}

}  // namespace orvmedia
