#include "core/order/productaction.h"

bool isExecutableName(const QString &name)
{
    return name.contains(QLatin1String(".exe"), Qt::CaseInsensitive);
}

bool isDiscImageName(const QString &name)
{
    return name.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

ProductAction actionFor(const QStringList &checkedFileNames)
{
    int executables = 0;
    bool discImage = false;
    for (const QString &name : checkedFileNames) {
        executables += isExecutableName(name) ? 1 : 0;
        discImage = discImage || isDiscImageName(name);
    }
    if (executables == 1)
        return ProductAction::Launch;
    return discImage ? ProductAction::Burn : ProductAction::OpenFolder;
}

bool mayOpen(const QList<CheckedFile> &checkedFiles)
{
    for (const CheckedFile &file : checkedFiles)
        if (!file.verified || file.failed)
            return false;
    return true;
}
