// External data-source link settings: stored, copied and written with the
// database; they switch off its own records in the file forms.

#include <QtCore/QStringList>

#include "engine/db/qem_db.h"

QString StripConnectPassword(const QString& connect)
{
    if (connect.isEmpty()) return connect;
    QStringList kept;
    for (const QString& part : connect.split(u';')) {
        const QString key = part.section(u'=', 0, 0).trimmed();
        // "Password", "PWD" and provider-specific "...Database Password".
        if (part.contains(u'=') && (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
                                    key.endsWith(QLatin1String("Password"), Qt::CaseInsensitive)))
            continue;
        kept << part;
    }
    return kept.join(u';');
}

void QemDb::SetDaoLink(const QemDbDaoLink& link, int32_t active, int32_t defined)
{
    dao_ = link;
    extLinkOn_ = active;
    extLinkDefined_ = defined;
    extLinkMode1_ = GetDaoTableName(nullptr);
    SetModified(true);
}

void QemDb::SetAdoLink(const QemDbAdoLink& link, int32_t active, int32_t defined)
{
    ado_ = link;
    extLinkOn_ = active;
    extLinkDefined_ = defined;
    extLinkMode1_ = GetAdoTableName(nullptr);
    SetModified(true);
}

int QemDb::GetDaoTableName(QString* out) const
{
    if (dao_.Mode != 1) return 0;
    if (out) *out = dao_.TableName;
    return 1;
}

int QemDb::GetAdoTableName(QString* out) const
{
    if (ado_.Mode != 1) return 0;
    if (out) *out = ado_.TableName;
    return 1;
}
