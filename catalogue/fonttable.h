#pragma once
// The two font tables the catalogue is filled from. A table has a count and a
// face name per index; reading an index may fail, and the caller skips it.

#include <QStringList>

#include <optional>

struct _FcConfig;

namespace glyphora {

class FontTable
{
public:
    virtual ~FontTable() = default;
    virtual int FontCount() const = 0;
    virtual std::optional<QString> Fonts(int index) const = 0;
};

class NamedFontTable : public FontTable
{
public:
    NamedFontTable() = default;
    explicit NamedFontTable(QStringList names) : m_names(std::move(names)) {}
    int FontCount() const override { return int(m_names.size()); }
    std::optional<QString> Fonts(int index) const override
    {
        if (index < 0 || index >= m_names.size())
            return std::nullopt;
        return m_names[index];
    }

private:
    QStringList m_names;
};

// Every family fontconfig offers through Qt in installed (the configuration
// that holds every installed font), once each: no generic aliases, no private
// families, foundry-suffixed duplicates ("C059 [urw]") merged.
QStringList ScreenFontNames(_FcConfig *installed);

// "Family [Foundry]" -> "Family"; other names unchanged.
inline QString WithoutFoundry(const QString &family)
{
    if (!family.endsWith(u']'))
        return family;
    const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
    if (open <= 0)
        return family;
    return family.left(open);
}

// What the default printer offers: the scalable screen families plus the
// printer-resident fonts its PPD lists. Empty when there is no default printer
// or the print server cannot be reached within timeoutMs.
QStringList PrinterFontNames(_FcConfig *installed, int timeoutMs = 2000);

// The names of the "*Font Name: ..." entries of a PPD, in file order, each once.
QStringList PpdFontNames(const QByteArray &ppd);

} // namespace glyphora
