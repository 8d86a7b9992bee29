#include "CommandInput.h"

#include "PlayerProtocol.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

namespace {

// The reading thread outlives the object: it finds the object, if still there, through
// this, on the main thread.
CommandInput *&current()
{
    static CommandInput *input = nullptr;
    return input;
}

} // namespace

CommandInput::CommandInput(QObject *parent)
    : QObject(parent)
{
    // The event loop can't watch a pipe here: a thread of its own reads it, line by line,
    // and hands each line to the main thread, which alone touches this object.
    current() = this;
    std::thread([] {
        const auto hand = [](const QByteArray &piece) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [piece] {
                if (CommandInput *input = current())
                    input->take(piece);
            });
        };
        QByteArray pending;
        for (int c; (c = std::fgetc(stdin)) != EOF;) {
            pending += char(c);
            if (c == '\n' || pending.size() > PlayerProtocol::MaxLineBytes) {
                hand(pending);
                pending.clear();
            }
        }
        if (!pending.isEmpty())
            hand(pending);
        hand({});
    }).detach();
}

CommandInput::~CommandInput()
{
    current() = nullptr;
}
