// A translator that marks every text of one context as "<text>", so a test
// sees which texts went through translation and when.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTranslator>

class MarkingTranslator : public QTranslator
{
public:
    explicit MarkingTranslator(const char *context) : m_context(context) {}

    // The application only announces a language change for a non-empty catalogue.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        if (m_context != context)
            return QString();
        return QLatin1Char('<') + QString::fromUtf8(sourceText) + QLatin1Char('>');
    }

private:
    QByteArray m_context;
};
