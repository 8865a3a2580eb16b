#pragma once
// Spelling through Enchant, with the dictionaries the user has installed
// (hunspell, aspell, ...). One shared checker per process; main thread only.
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class SpellChecker {
public:
    static SpellChecker& shared();
    ~SpellChecker();

    // Whether a dictionary is loaded (none without Enchant or dictionaries).
    bool isAvailable() const;
    // The dictionary's language tag ("en_US"), empty when none.
    QString language() const;
    // Loads the dictionary for a language tag; false (keeping the current
    // one) when there is none.
    bool setLanguage(const QString& tag);

    // Whether the word is spelled correctly; true when no dictionary is loaded.
    bool isCorrect(const QString& word) const;
    QStringList suggestions(const QString& word) const;

private:
    SpellChecker();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
