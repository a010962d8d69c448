// Answers every message box that opens, as a user clicking its button, and
// keeps what each one said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

class BoxAnswerer : public QObject
{
public:
    struct Shown {
        QString title, text, informative;
        bool plainText; // the main text is shown as it is, never as markup
    };
    QList<Shown> shown;

    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget *w : widgets) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                const bool plain = box->textFormat() == Qt::PlainText
                                   || (box->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box->text()));
                shown.append({box->windowTitle(), box->text(), box->informativeText(), plain});
                box->done(0);
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};
