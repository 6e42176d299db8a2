#pragma once

// Owners of PortAudio handles.

#include <portaudio.h>

#include <memory>

namespace ZKPortAudio {

// An open stream, closed (which also stops it) when the owner goes.
struct StreamCloser
{
    void operator()(PaStream *stream) const
    {
        if (stream)
            Pa_CloseStream(stream);
    }
};
using StreamPtr = std::unique_ptr<PaStream, StreamCloser>;

// One use of the library: Pa_Initialize on construction, the matching
// Pa_Terminate when it succeeded. PortAudio counts them, so any number of
// owners may live at the same time.
class Library
{
public:
    Library() : m_result(Pa_Initialize()) {}
    ~Library()
    {
        if (m_result == paNoError)
            Pa_Terminate();
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool isInitialized() const { return m_result == paNoError; }
    PaError result() const { return m_result; }

private:
    PaError m_result = paNotInitialized;
};

} // namespace ZKPortAudio
