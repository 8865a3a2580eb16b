/*
 * Keeps one Enchant broker and at most one loaded dictionary behind a checker made at its first
 * use. The constructor opens the broker and tries languages until one loads; queries then go to
 * that dictionary. Without a dictionary, or when built without Enchant, words count as correct and
 * get no suggestions, so callers need no special case.
 */
#include "platform/SpellChecker.h"

#include <QLocale>

#ifdef QUIVER_HAVE_ENCHANT
#include <enchant.h>
#endif

namespace platform {

struct SpellChecker::Private {
#ifdef QUIVER_HAVE_ENCHANT
    EnchantBroker* broker = nullptr;
    EnchantDict* dict = nullptr;
#endif
    QString language;
};

SpellChecker& SpellChecker::shared() {
    static SpellChecker checker;
    return checker;
}

SpellChecker::SpellChecker() : d(std::make_unique<Private>()) {
#ifdef QUIVER_HAVE_ENCHANT
    d->broker = enchant_broker_init();
#endif
    // The user's language first, then English.
    for (const QString& tag : {QLocale::system().name(), QStringLiteral("en_US"), QStringLiteral("en")})
        if (setLanguage(tag)) break;
}

SpellChecker::~SpellChecker() {
#ifdef QUIVER_HAVE_ENCHANT
    // The dictionary came from the broker, so it is given back before the broker goes.
    if (d->broker) {
        if (d->dict) enchant_broker_free_dict(d->broker, d->dict);
        enchant_broker_free(d->broker);
    }
#endif
}

bool SpellChecker::isAvailable() const {
#ifdef QUIVER_HAVE_ENCHANT
    return d->dict != nullptr;
#else
    return false;
#endif
}

QString SpellChecker::language() const { return d->language; }

bool SpellChecker::setLanguage(const QString& tag) {
#ifdef QUIVER_HAVE_ENCHANT
    // A system locale named "C" is refused here, which sends the constructor on to "en_US".
    if (!d->broker || tag.isEmpty() || tag == QLatin1String("C")) return false;
    const QByteArray utf8 = tag.toUtf8();
    if (!enchant_broker_dict_exists(d->broker, utf8.constData())) return false;
    EnchantDict* dict = enchant_broker_request_dict(d->broker, utf8.constData());
    if (!dict) return false;
    // The old dictionary goes only once the new one is in hand, so a failure above leaves it and
    // its tag in use.
    if (d->dict) enchant_broker_free_dict(d->broker, d->dict);
    d->dict = dict;
    d->language = tag;
    return true;
#else
    Q_UNUSED(tag);
    return false;
#endif
}

bool SpellChecker::isCorrect(const QString& word) const {
#ifdef QUIVER_HAVE_ENCHANT
    if (!d->dict || word.isEmpty()) return true;
    const QByteArray utf8 = word.toUtf8();
    // Enchant answers 0 for a known word, a positive number for an unknown one and a negative one
    // on error; an error thus reads as misspelled.
    return enchant_dict_check(d->dict, utf8.constData(), utf8.size()) == 0;
#else
    Q_UNUSED(word);
    return true;
#endif
}

QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList out;
#ifdef QUIVER_HAVE_ENCHANT
    if (!d->dict || word.isEmpty()) return out;
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char** list = enchant_dict_suggest(d->dict, utf8.constData(), utf8.size(), &count);
    for (size_t i = 0; i < count; ++i) out.append(QString::fromUtf8(list[i]));
    if (list) enchant_dict_free_string_list(d->dict, list);
#else
    Q_UNUSED(word);
#endif
    return out;
}

} // namespace platform
