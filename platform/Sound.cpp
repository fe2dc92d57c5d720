/*
 * Routes beeps through an installed Sound, or through a built-in desktop one when none is set. The
 * desktop version ignores frequency and duration, and rings the bell only under a widget
 * application.
 */
#include "Sound.h"

#include <QApplication>

namespace kv {

namespace {

Sound*& installed()
{
    static Sound* sound = nullptr;
    return sound;
}

} // namespace

Sound::~Sound() = default;

void Sound::beep(int, int)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

Sound& Sound::instance()
{
    static Sound desktopSound;
    Sound* sound = installed();
    return sound ? *sound : desktopSound;
}

void Sound::setInstance(Sound* sound)
{
    installed() = sound;
}

} // namespace kv
