#include "core/host/translation.h"

#include <QCoreApplication>

std::unique_ptr<QTranslator> installTranslation(const QString &localeName)
{
    auto translator = std::make_unique<QTranslator>();
    (void)translator->load(QStringLiteral(":/pakto_v2_") + localeName);
    QCoreApplication::installTranslator(translator.get());
    return translator;
}
