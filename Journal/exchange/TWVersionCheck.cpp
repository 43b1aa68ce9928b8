/*
 * Downloads a property list over HTTP, keeps it as a map and hands out its fields as display
 * strings. startWithURL() launches the request; its callback parses the answer and ends in
 * checkFinished() or in fail(), which empties the map before it reports. The getters read the map
 * anew on each call, so until a list has arrived they return empty strings.
 */
#include "TWVersionCheck.h"

#include "PlCalendarDate.h"
#include "PlHttpFetch.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"

#include <QDate>
#include <QTimer>

namespace {

// A number, or a string that holds one.
int dateField(const QVariant& value, bool* ok)
{
    // Strings go first because a string variant may also convert to int, but without the trimming:
    // " 7 " gives 7 here, while "7a" leaves ok false.
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toInt(ok);
    if (value.canConvert<int>() && value.isValid()) {
        *ok = true;
        return value.toInt();
    }
    *ok = false;
    return 0;
}

} // namespace

TWVersionCheck::TWVersionCheck(QObject* parent) : QObject(parent) {}

TWVersionCheck::~TWVersionCheck()
{
    if (m_fetch)
        m_fetch->abort();
}

void TWVersionCheck::startWithURL(const QUrl& url, const QString& currentVersion)
{
    m_currentVersion = currentVersion;
    m_list.clear();
    if (!url.isValid() || url.isEmpty() || currentVersion.isEmpty()) {
        // Reported from the event loop, so errorOccurred() cannot fire inside startWithURL() and a
        // caller may connect after the call.
        QTimer::singleShot(0, this, &TWVersionCheck::fail);
        return;
    }
    m_fetch = PlHttpFetch::get(url, PlNetworkAccess::Answer::VersionList, {}, this);
    if (!m_fetch) {
        QTimer::singleShot(0, this, &TWVersionCheck::fail);
        return;
    }
    connect(m_fetch, &PlHttpFetch::finished, this, [this](const PlHttpFetch::Result& result) {
        m_fetch = nullptr;
        if (!result.ok) {
            PlLog::log(
                QStringLiteral("The version list could not be fetched: %1").arg(result.errorDescription));
            fail();
            return;
        }
        QString error;
        const std::optional<QVariant> list = PlPropertyList::parse(result.data, &error);
        if (!list || list->typeId() != QMetaType::QVariantMap) {
            PlLog::log(QStringLiteral("The version list could not be read: %1")
                           .arg(error.isEmpty() ? QStringLiteral("not a dictionary") : error));
            fail();
            return;
        }
        m_list = list->toMap();
        // newVersion() reads m_list, so the list has to be stored before this test.
        if (newVersion().isEmpty()) {
            fail();
            return;
        }
        emit checkFinished(this);
    });
}

void TWVersionCheck::fail()
{
    m_list.clear();
    emit errorOccurred(this);
}

QString TWVersionCheck::newVersion() const
{
    const QVariant version = m_list.value(QStringLiteral("productVersion"));
    // A version stored as a number counts as missing and ends the check as an error.
    return version.typeId() == QMetaType::QString ? version.toString().trimmed() : QString();
}

QString TWVersionCheck::fileSize() const
{
    return m_list.value(QStringLiteral("productFileSize")).toString();
}

QString TWVersionCheck::downloadURL() const
{
    return m_list.value(QStringLiteral("productDownloadURL")).toString();
}

QString TWVersionCheck::releaseNotes() const
{
    return m_list.value(QStringLiteral("productReleaseNotes")).toString();
}

QString TWVersionCheck::releaseDate() const
{
    bool yearOk = false;
    bool monthOk = false;
    bool dayOk = false;
    const int year = dateField(m_list.value(QStringLiteral("fileReleaseDateY")), &yearOk);
    const int month = dateField(m_list.value(QStringLiteral("fileReleaseDateM")), &monthOk);
    const int day = dateField(m_list.value(QStringLiteral("fileReleaseDateD")), &dayOk);
    // A field that failed to convert arrives as 0, and a day such as 30 February makes the date
    // invalid.
    const QDate date(year, month, day);
    if (!yearOk || !monthOk || !dayOk || !date.isValid())
        return {};
    return PlCalendarDate::format(
        date, PlUserDefaults::standard().stringForKey(PlSystemDateFormats::dateFormatKey));
}
