/*
 * Turns typed text into a fraction and hosts it in a one-field dialog. The dialog filters its
 * field's key presses: on Return or Enter, a valid percentage hides the dialog and emits Go with
 * the fraction, and invalid text keeps it open. Open selects the old text, so typing replaces it.
 */
#include "view/GoToPrompt.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace lirabo {

std::optional<double> ParsePercentage(const QString& text) {
    // NFKC folds full-width digits and the full-width percent sign to ASCII, so "５０％" is read as
    // "50%".
    QString s = text.normalized(QString::NormalizationForm_KC).trimmed(); // full-width too
    if (s.endsWith(u'%'))
        s.chop(1);
    bool ok = false;
    const double percent = s.trimmed().toDouble(&ok);
    // The negated range test also rejects NaN, which fails both comparisons. For example, "150"
    // and "-1" give nothing, and "0" and "100" pass.
    if (!ok || !(percent >= 0 && percent <= 100))
        return std::nullopt;
    // For example, "12.5%" becomes 12.5 after the chop, which gives 0.125.
    return percent / 100;
}

GoToPrompt::GoToPrompt(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("跳转"));
    setObjectName(QStringLiteral("GoToPrompt"));
    auto* label = new QLabel(QStringLiteral("百分比："), this);
    Field = new QLineEdit(this);
    Field->setObjectName(QStringLiteral("Field"));
    Field->setAccessibleName(QStringLiteral("百分比"));
    Field->setPlaceholderText(QStringLiteral("50%"));
    label->setBuddy(Field);
    // The dialog sees the field's key presses in eventFilter before the field does, so Return and
    // Enter are decided there.
    Field->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Field);
}

void GoToPrompt::Open() {
    Field->selectAll();
    show();
    raise();
    activateWindow();
    Field->setFocus();
}

bool GoToPrompt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (const std::optional<double> fraction = ParsePercentage(Field->text())) {
                // The prompt is hidden before Go is emitted, so a handler already finds it closed.
                hide();
                emit Go(*fraction);
            }
            // The key is consumed even for invalid text, so the field keeps what was typed.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lirabo
