/*
 * Cuts the tag's fields out of a raw window with a forward-only reader, whose position and
 * past-the-end flag carry over between calls; the first field decides which others are read, and
 * in what order.
 */
#include "core/order/ordertagwindow.h"

#include <cstdint>
#include <cstring>

namespace {

class FieldReader
{
public:
    FieldReader(const unsigned char *data, std::size_t size) : m_data(data), m_size(size) {}

    std::string next()
    {
        if (m_pastEnd || m_size - m_pos < 4) {
            m_pastEnd = true;
            return std::string();
        }
        const unsigned char *p = m_data + m_pos;
        const std::uint32_t length = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16
            | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
        m_pos += 4;
        if (length == 0xffffffffu)
            return std::string();
        // m_pos never exceeds m_size, so this subtraction cannot wrap, while m_pos + length might.
        // The flag then stops later calls from taking the bytes after a bad length for a new one.
        if (length > m_size - m_pos) {
            m_pastEnd = true;
            return std::string();
        }
        const char *begin = reinterpret_cast<const char *>(m_data + m_pos);
        m_pos += length;
        // The position has already moved by the full length: a field of 8 bytes holding "ab" and
        // zeros yields "ab", and the next one starts after all 8.
        const void *zero = std::memchr(begin, 0, length);
        return std::string(begin, zero ? std::size_t(static_cast<const char *>(zero) - begin) : length);
    }

private:
    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_pastEnd = false;
};

} // namespace

OrderTagFields parseOrderTagWindow(const unsigned char *window, std::size_t size)
{
    FieldReader reader(window, size);
    OrderTagFields tag;
    tag.process = reader.next();
    if (tag.process == "ORV") {
        tag.id = reader.next();
        tag.code = reader.next();
        tag.server = reader.next();
    } else if (tag.process == "VEMA") {
        tag.id = reader.next();
        tag.server = reader.next();
    }
    return tag;
}
