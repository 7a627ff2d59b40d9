// Words a sentence for the user in the data layer (a comment naming tr("...") is no breach).
#include "ado/recordset.h"

QString failedText(const QString& path) {
    return QCoreApplication::translate("Recordset", "%1 cannot be read").arg(path);
}

QString QObjectLike::what() const {
    return tr("nothing");
}
