#pragma once
// The 跳转 prompt: a small window with one field, the keys in it. A
// percentage ("50", "50%", "12.5") and Return asks to show the line holding
// that fraction of the characters (Go); anything else keeps the prompt open.
// Escape leaves.

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

namespace lirabo {

// The fraction a percentage from 0 to 100 names, from text as typed
// (blanks, full-width digits and a trailing % allowed); nothing otherwise.
std::optional<double> ParsePercentage(const QString& text);

class GoToPrompt : public QDialog {
    Q_OBJECT
public:
    explicit GoToPrompt(QWidget* parent = nullptr);
    // Shows the prompt with its field selected, the keys in it.
    void Open();

    QLineEdit* Field = nullptr;

signals:
    void Go(double fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lirabo
