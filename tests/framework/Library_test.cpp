// The framework is a shared library with an explicit interface: its C
// functions under their plain names, its classes, and nothing internal. The
// program finds its libraries relative to itself.
#include "framework/CGColorAdditions.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

// ok stays false unless the section table could be read. It does not promise a runpath, which
// stays empty when there is none.
struct ElfInfo {
    QSet<QByteArray> definedDynamicSymbols;
    QByteArray runpath;
    bool ok = false;
};

ElfInfo readElf(const QString& path) {
    ElfInfo info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return info;
    const QByteArray bytes = f.readAll();
    const char* base = bytes.constData();
    const auto size = size_t(bytes.size());
    // The size test comes first so that the comparisons after it cannot read past the end.
    if (size < sizeof(Elf64_Ehdr) || memcmp(base, ELFMAG, SELFMAG) != 0 || base[EI_CLASS] != ELFCLASS64) return info;
    Elf64_Ehdr eh;
    // Copied rather than cast, because the byte array does not guarantee the alignment of the
    // struct.
    memcpy(&eh, base, sizeof eh);
    if (eh.e_shoff == 0 || eh.e_shoff + size_t(eh.e_shnum) * sizeof(Elf64_Shdr) > size) return info;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    memcpy(sections.data(), base + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    auto stringAt = [&](const Elf64_Shdr& strtab, size_t offset) {
        if (strtab.sh_offset + offset >= size) return QByteArray();
        return QByteArray(base + strtab.sh_offset + offset);
    };
    for (const Elf64_Shdr& sh : sections) {
        // Skips single sections instead of giving up: .bss, for one, takes no room in the file, so
        // its size may run past the end. The link test guards the index below.
        if (sh.sh_link >= sections.size() || sh.sh_offset + sh.sh_size > size) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        if (sh.sh_type == SHT_DYNSYM) {
            for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                memcpy(&sym, base + sh.sh_offset + off, sizeof sym);
                // Undefined entries are imports and must not count as exports.
                if (sym.st_shndx != SHN_UNDEF && sym.st_name != 0)
                    info.definedDynamicSymbols.insert(stringAt(strtab, sym.st_name));
            }
        } else if (sh.sh_type == SHT_DYNAMIC) {
            for (size_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size; off += sizeof(Elf64_Dyn)) {
                Elf64_Dyn dyn;
                memcpy(&dyn, base + sh.sh_offset + off, sizeof dyn);
                // The value is an offset into the linked string table. An old-style DT_RPATH is
                // ignored.
                if (dyn.d_tag == DT_RUNPATH) info.runpath = stringAt(strtab, dyn.d_un.d_val);
            }
        }
    }
    info.ok = true;
    return info;
}

QString libraryPath() { return testing_support::buildDir() + QStringLiteral("/lib/quiver/libVeskMac.so"); }

// The names must match exactly: a function without C linkage would be exported under a mangled
// name and be missed.
const char* const kCFunctions[] = {
    "UIGraphicsPushContext",
    "UIGraphicsPopContext",
    "CGRectFromString",
    "CGPointFromString",
    "CGSizeFromString",
    "NSStringFromCGRect",
    "NSStringFromCGPoint",
    "NSStringFromCGSize",
    "VeskLocalizable",
    "VeskEmojiLocalizable",
    "addRoundedRectToPath",
    "addFukidashiRoundedRectToPathToRight",
    "addFukidashiRoundedRectFromTopToPath",
    "addFukidashiRoundedRectFromRightToPath",
    "addFukidashiRoundedRectFromLeftToPath",
    "KXRunDrawWithScaling",
    "KXRunDraw",
};

} // namespace

TEST(VeskMacLibrary, ExportsItsInterfaceAndHidesItsHelpers) {
    const ElfInfo elf = readElf(libraryPath());
    // Stops here because with an empty symbol set the checks for hidden names below would pass
    // without proving anything.
    ASSERT_TRUE(elf.ok) << "cannot read " << libraryPath().toStdString();
    for (const char* name : kCFunctions) EXPECT_TRUE(elf.definedDynamicSymbols.contains(name)) << name;
    // Mangled names put the length before each identifier, as in 7UIImage. Leaving out the
    // parameter types keeps the match independent of them.
    for (const char* part :
         {"7UIImage10imageNamed", "7UIColor12colorWithRed", "9DrawUtils", "6KXPath19uniquePathForFolder",
          "16CGColorAdditions27hexadecimalValueOfAnNSColor", "9LionEmoji"}) {
        bool found = false;
        for (const QByteArray& s : elf.definedDynamicSymbols) found = found || s.contains(part);
        EXPECT_TRUE(found) << part;
    }
    for (const QByteArray& s : elf.definedDynamicSymbols) {
        EXPECT_FALSE(s.contains("vesk_internal")) << s.constData();
        EXPECT_FALSE(s.contains("resourceBundle")) << s.constData();
    }
}

TEST(VeskMacLibrary, CFunctionsResolveByTheirPlainNames) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here.
    void* handle = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    // Must stop on failure: on Linux a null handle makes dlsym search the global scope.
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : kCFunctions) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    EXPECT_EQ(dlsym(handle, "_ZN13vesk_internal18resourceBundlePathEv"), nullptr);
    dlclose(handle);
}

TEST(VeskMacLibrary, ProgramAndLibraryFindTheirLibrariesRelatively) {
    const ElfInfo program = readElf(testing_support::buildDir() + QStringLiteral("/bin/Quiver"));
    ASSERT_TRUE(program.ok) << "bin/Quiver is not built";
    // The loader replaces $ORIGIN with the directory of the binary itself, so bin and lib can be
    // moved together.
    EXPECT_EQ(program.runpath, QByteArray("$ORIGIN/../lib/quiver"));
    const ElfInfo library = readElf(libraryPath());
    // An unreadable library leaves the runpath empty and fails here, so ok needs no separate
    // check.
    EXPECT_EQ(library.runpath, QByteArray("$ORIGIN"));
}
