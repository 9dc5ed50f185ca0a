/*
 * Gathers stream output in a fixed buffer and hands it to the descriptor through writeAll when the
 * buffer fills, on sync, or on flushAll; the first failed write keeps its errno, and later flushes
 * drop their bytes.
 */
#include "platform/DescriptorBuffer.h"

#include "platform/RegularFile.h"

#include <cerrno>

namespace platform {

DescriptorBuffer::DescriptorBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::flushAll()
{
    const std::size_t gathered = static_cast<std::size_t>(pptr() - pbase());
    if (!failed_ && gathered != 0 && !writeAll(fd_, pbase(), gathered)) {
        failed_ = true;
        error_ = errno;
    }
    // The put area is reset even after a failure, so overflow always has room for the one byte it
    // stores next.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return !failed_;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!flushAll())
        return traits_type::eof();
    // An eof argument asks only for a flush; any other character goes into the emptied buffer.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync()
{
    return flushAll() ? 0 : -1;
}

} // namespace platform
