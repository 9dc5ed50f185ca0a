/*
 * Keeps one message text per exception class in a heap string made on first use, so the pointer
 * from what() does not depend on the exception object's lifetime. Each constructor builds its
 * message and stores it in its own class's text, and each what() reads that text back. Base
 * constructors run first, so a C_ViaLimitException also rewrites the C_InvalidViaException and
 * C_InvalidArgValueException texts.
 */
#include "cmdline/C_OptionExceptions.h"

#include <new>

namespace {

// One text per class, made on first use and kept until exit.
template <class Tag>
std::string& classText()
{
    // The string is allocated and never deleted, so it is not destroyed with the other statics at
    // exit and c_str() from what() stays usable until the process ends.
    static std::string* text = new std::string;
    return *text;
}

template <class Tag>
void setClassText(const std::string& message) noexcept
{
    // The assignment, or the first allocation in classText, can throw bad_alloc. Swallowing it
    // keeps this noexcept function from terminating while an exception is being built, and the
    // text then keeps its previous message.
    try {
        classText<Tag>() = message;
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

C_ValueExpectedException::C_ValueExpectedException(const std::string& keyword) : C_ConfigurationException("")
{
    setClassText<C_ValueExpectedException>("\nERROR: Argument expected after " + keyword + "\n\n");
}

const char* C_ValueExpectedException::what() const noexcept
{
    return classText<C_ValueExpectedException>().c_str();
}

C_InvalidArgException::C_InvalidArgException(const std::string& argument) : C_ConfigurationException("")
{
    setClassText<C_InvalidArgException>("\nERROR: Unknown argument: " + argument + "\n\n");
}

const char* C_InvalidArgException::what() const noexcept
{
    return classText<C_InvalidArgException>().c_str();
}

C_InvalidArgValueException::C_InvalidArgValueException(const std::string& keyword, const std::string& value)
    : C_ConfigurationException("")
{
    setClassText<C_InvalidArgValueException>("\nERROR: " + value + " is not a valid argument for option: " +
                                             keyword + "\n\n");
}

const char* C_InvalidArgValueException::what() const noexcept
{
    return classText<C_InvalidArgValueException>().c_str();
}

C_InvalidViaException::C_InvalidViaException(const std::string& path) : C_InvalidArgValueException("", "")
{
    setClassText<C_InvalidViaException>("\nERROR: Unable to open " + path + "\n\n");
}

const char* C_InvalidViaException::what() const noexcept
{
    return classText<C_InvalidViaException>().c_str();
}

C_ViaLimitException::C_ViaLimitException(const std::string& path, std::size_t bound) : C_InvalidViaException(path)
{
    setClassText<C_ViaLimitException>("\nERROR: Unable to open " + path + "\nERROR: " + std::to_string(bound) +
                                      " via and list files read, as many as one run reads\n\n");
}

const char* C_ViaLimitException::what() const noexcept
{
    return classText<C_ViaLimitException>().c_str();
}
