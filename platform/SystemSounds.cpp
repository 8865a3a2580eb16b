#include "platform/SystemSounds.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#ifdef QUIVER_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace platform {

QString systemSoundEventId(SystemSound sound) {
    switch (sound) {
    case SystemSound::Complete: return QStringLiteral("complete");
    case SystemSound::TrashEmpty: return QStringLiteral("trash-empty");
    }
    return {};
}

namespace {

// One libcanberra context for the process, made at the first sound. A
// context that cannot be made (no backend) leaves the program silent.
class CanberraSounds final : public SystemSounds {
public:
    ~CanberraSounds() override {
#ifdef QUIVER_HAVE_CANBERRA
        if (context_) ca_context_destroy(context_);
#endif
    }

    void play(SystemSound sound) override {
#ifdef QUIVER_HAVE_CANBERRA
        if (!open()) return;
        const QByteArray id = systemSoundEventId(sound).toUtf8();
        // Asynchronous: the sound server (or libcanberra's own thread) plays it.
        const int result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
        if (result != CA_SUCCESS && !reported_) {
            reported_ = true;
            logLine(QStringLiteral("** no event sound: %1").arg(QString::fromUtf8(ca_strerror(result))));
        }
#else
        (void)sound;
#endif
    }

private:
#ifdef QUIVER_HAVE_CANBERRA
    bool open() {
        if (context_) return true;
        if (failed_) return false;
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            failed_ = true;
            return false;
        }
        const QByteArray name = applicationName().toUtf8();
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, name.constData(), nullptr);
        return true;
    }

    ca_context* context_ = nullptr;
    bool failed_ = false;
    bool reported_ = false;
#endif
};

CanberraSounds& canberraSounds() {
    // Never destroyed: sounds may still be asked for while the process ends.
    static CanberraSounds* sounds = new CanberraSounds;
    return *sounds;
}

} // namespace

QUIVER_DEFINE_SERVICE(SystemSounds, canberraSounds())

void playSystemSound(SystemSound sound) { SystemSounds::instance().play(sound); }

} // namespace platform
