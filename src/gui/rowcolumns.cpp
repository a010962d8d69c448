/*
 * Makes a hidden row progress bar without a parent, so the caller must take ownership.
 */
#include "gui/rowcolumns.h"

#include <QProgressBar>

QProgressBar *makeRowProgressBar(int maximum)
{
    auto *bar = new QProgressBar;
    bar->setAutoFillBackground(true);
    bar->setValue(0);
    bar->setMinimum(0);
    bar->setMaximum(maximum);
    bar->hide();
    return bar;
}
