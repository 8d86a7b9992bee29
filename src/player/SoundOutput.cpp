#include "player/SoundOutput.h"

#ifdef Q_OS_WIN
#include "player/WasapiOutput.h"
#else
#include "player/QtSoundOutput.h"
#endif

SoundOutput *SoundOutput::create(QObject *parent)
{
#ifdef Q_OS_WIN
    return new WasapiOutput(parent);
#else
    return new QtSoundOutput(parent);
#endif
}
