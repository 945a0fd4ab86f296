#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextEdit>

#include <array>

// Plain output area for protocols without a real terminal: appends text with ANSI colours and
// bold, turns key presses into input for the backend and reports its size as a character grid.
class TerminalView : public QTextEdit
{
    Q_OBJECT

public:
    struct Palette
    {
        QString name;
        QColor background;
        QColor foreground;
        std::array<QColor, 16> ansi;
    };

    explicit TerminalView(QWidget *parent = nullptr);

    static QStringList availableThemes();
    static Palette paletteForTheme(const QString &name);
    static QColor colorFor256(int index);
    // Columns and rows of a character grid that fits the viewport, each at least 1.
    static QSize gridSizeFor(const QSize &viewport, int lineSpacing, int charAdvance);

    QString themeName() const { return m_palette.name; }

    void applyTheme(const QString &name);
    void applyPalette(const Palette &palette);
    // Hides QTextEdit's slot of the same name, which changes only the next inserted text.
    void setFontPointSize(int points);
    void appendOutput(const QString &text);

Q_SIGNALS:
    void inputGenerated(QString input);
    void terminalSizeChanged(int columns, int rows);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void resetAttributes();
    void rebuildFormat();
    void applyGraphicsAttributes(const QString &parameters);
    void insertRun(QString &run);
    void moveCursorToEnd();
    void reportGridSize();

    Palette m_palette;
    QString m_pendingOutput;
    bool m_bold = false;
    bool m_customForeground = false;
    bool m_customBackground = false;
    QColor m_currentForeground;
    QColor m_currentBackground;
    QTextCharFormat m_format;
};
