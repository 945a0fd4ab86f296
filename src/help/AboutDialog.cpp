/*
 * Builds the whole About box in its constructor: a header with icon, name and version lines, a
 * scrolling list of libraries below it, and a Close button. The list is HTML put together from
 * fixed strings, with one helper for a table row and another for its link. The muted text colour
 * is computed once from the palette the dialog has at construction. No widget is kept in a member;
 * Qt parenthood ties them to the dialog.
 */
#include "AboutDialog.h"

#include "RdpLibraryVersion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Where Kestrune's own source, and with it the terminal kit, is published.
constexpr auto projectUrl = "https://github.com/tessaline/kestrune";

QString versionText()
{
    // The application version must be set before the dialog is built; if it is empty or only
    // spaces, "Development build" is shown.
    const QString version = QCoreApplication::applicationVersion().trimmed();
    return QStringLiteral("Version: %1 | Qt runtime linked dynamically")
            .arg(version.isEmpty() ? QStringLiteral("Development build") : version);
}

QString upstreamLink(const QString &url)
{
    // Only the visible text loses its scheme and "://"; the link target keeps the full address.
    // The target is inserted as given, so url must already be valid inside a quoted attribute.
    QString visible = url;
    visible.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url, visible.toHtmlEscaped());
}

QString libraryRow(const QString &library, const QString &license, const QString &upstreamUrl)
{
    // Library and license are inserted as markup, which the KodoTerm entry needs for its line
    // break and small print, so callers must pass text that is valid HTML. The three-argument
    // arg() fills all places in one pass, so a percent sequence inside a value is not taken for a
    // placeholder.
    return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
            .arg(library, license, upstreamLink(upstreamUrl));
}

QString librariesHtml()
{
    const QString kodoTerm = QStringLiteral(
            "KodoTerm<br><small>Kestrune's own terminal kit, in this repository under "
            "<code>src/terminal</code>, built on libvterm</small>");
    QString html;
    html += QStringLiteral("<h3 style='margin-top:0'>Third-Party Libraries</h3>");
    html += QStringLiteral("<p>Kestrune uses the following external libraries:</p>");
    html += QStringLiteral("<table cellspacing='0' cellpadding='6' border='1' "
                           "style='border-collapse:collapse; width:100%;'>");
    html += QStringLiteral("<tr><th align='left'>Library</th><th align='left'>License</th>"
                           "<th align='left'>Upstream</th></tr>");
    html += libraryRow(QStringLiteral("Qt 6 (Widgets / SQL)"),
                       QStringLiteral("LGPLv3 / GPLv3 / Commercial"),
                       QStringLiteral("https://www.qt.io/licensing/"));
    // This address is built on projectUrl, so a change there moves the link too.
    html += libraryRow(kodoTerm, QStringLiteral("MIT"),
                       QString::fromLatin1(projectUrl) + QStringLiteral("/tree/main/src/terminal"));
    html += libraryRow(QStringLiteral("libvterm"), QStringLiteral("MIT"),
                       QStringLiteral("https://www.leonerd.org.uk/code/libvterm/"));
    html += libraryRow(QStringLiteral("FreeRDP / WinPR"), QStringLiteral("Apache License 2.0"),
                       QStringLiteral("https://www.freerdp.com/"));
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>License Links</h3><ul>");
    html += QStringLiteral("<li><a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">"
                           "GNU LGPLv3 (gnu.org)</a></li>");
    html += QStringLiteral("<li><a href=\"https://opensource.org/license/mit\">"
                           "MIT License (opensource.org)</a></li>");
    html += QStringLiteral("<li><a href=\"https://www.apache.org/licenses/LICENSE-2.0\">"
                           "Apache License 2.0 (apache.org)</a></li>");
    html += QStringLiteral("</ul>");

    html += QStringLiteral("<h3>License Files In This Repository</h3><ul>");
    html += QStringLiteral("<li><code>LICENSE</code> (project license)</li>");
    html += QStringLiteral("</ul>");
    // The angle brackets around the package name are written as entities, or the browser would
    // parse them as a tag and drop the word.
    html += QStringLiteral("<p>Qt, libvterm and FreeRDP are not bundled: Kestrune uses the "
                           "system's shared libraries, whose license texts are installed with "
                           "them (on Debian, in <code>/usr/share/doc/&lt;package&gt;/copyright"
                           "</code>).</p>");
    return html;
}

// Secondary text: 65 % of the window text colour over 35 % of the window colour.
QColor mutedTextColor(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Works on one colour channel. Black text (0) on white (255) gives 0.35 * 255 = 89.25, rounded
    // to 89; white on black gives 165.75, rounded to 166. The weights add up to 1, so valid
    // channels stay in range even before the clamp.
    const auto mix = [](int textChannel, int windowChannel) {
        const long value = std::lround(0.65 * textChannel + 0.35 * windowChannel);
        return int(std::clamp(value, 0L, 255L));
    };
    return QColor(mix(text.red(), window.red()), mix(text.green(), window.green()),
                  mix(text.blue(), window.blue()), 255);
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Kestrune"));
    setWindowIcon(QApplication::windowIcon());
    resize(760, 560);

    // Style sheets take the colour as text: black on white becomes "color: #595959;".
    const QString mutedStyle
            = QStringLiteral("color: %1;").arg(mutedTextColor(palette()).name(QColor::HexRgb));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    // An icon may yield a smaller pixmap than asked for; the fixed size and the centring keep the
    // header's layout the same then.
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QApplication::windowIcon().pixmap(QSize(80, 80), QIcon::Normal));
    header->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *heading = new QLabel(QStringLiteral("<h1 style='margin:0'>Kestrune</h1>"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    // The heading is markup and says so, while the labels below are set to plain text so that
    // QLabel does not guess and their strings show literally.
    heading->setTextFormat(Qt::RichText);
    auto *tagline = new QLabel(
            QStringLiteral("Unified remote session manager for SSH, RDP, and VNC workflows."),
            this);
    tagline->setObjectName(QStringLiteral("taglineLabel"));
    tagline->setTextFormat(Qt::PlainText);
    tagline->setWordWrap(true);
    tagline->setStyleSheet(mutedStyle);
    auto *version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(mutedStyle);
    texts->addWidget(heading);
    texts->addWidget(tagline);
    // Security fixes reach FreeRDP through system updates, so the library in use is named.
    auto *rdpVersion = new QLabel(RdpLibraryVersion::line(), this);
    rdpVersion->setObjectName(QStringLiteral("rdpVersionLabel"));
    rdpVersion->setTextFormat(Qt::PlainText);
    rdpVersion->setStyleSheet(mutedStyle);
    // The order of these calls, not that of creation, puts the application's version above the RDP
    // library's.
    texts->addWidget(version);
    texts->addWidget(rdpVersion);
    // Takes up spare height, so the labels stay together at the top beside the icon.
    texts->addStretch();
    header->addLayout(texts, 1);
    layout->addLayout(header, 0);

    auto *libraries = new QTextBrowser(this);
    libraries->setObjectName(QStringLiteral("libraryBrowser"));
    // Without this, a click would make QTextBrowser try to load the address as its own document
    // instead of passing it to the desktop.
    libraries->setOpenExternalLinks(true);
    libraries->setStyleSheet(QStringLiteral(
            "QTextBrowser { border: 1px solid palette(midlight); border-radius: 8px; "
            "padding: 8px; }"));
    libraries->setHtml(librariesHtml());
    // The only stretch factor above 0 in this layout: extra height goes to the list when the
    // dialog grows.
    layout->addWidget(libraries, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected for it and never accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 0);
}
