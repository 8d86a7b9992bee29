/*
 * Chooses the sound output at compile time: WASAPI on Windows, Qt's sink elsewhere.
 */
#include "SoundOutput.h"

#ifdef Q_OS_WIN
#include "WasapiOutput.h"
#else
#include "QtSoundOutput.h"
#endif

SoundOutput *SoundOutput::create(QObject *parent)
{
#ifdef Q_OS_WIN
    return new WasapiOutput(parent);
#else
    return new QtSoundOutput(parent);
#endif
}
