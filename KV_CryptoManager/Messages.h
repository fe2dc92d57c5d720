/*
 * Holds the library's fixed user-facing texts as inline functions returning QString literals. They
 * cover error texts, the column headers of the certificate list, names for extended key usages,
 * and the labels of the selection and details dialogs.
 */
#pragma once

#include <QString>

namespace kv::crypto::msg {

// The library's own texts, used as they stand.
inline QString noCertificate()
{
    return QStringLiteral("Отсутствует сертификат удовлетворяющий указанным условиям.");
}
inline QString columnSubject()
{
    return QStringLiteral("Для кого");
}
inline QString columnOid()
{
    return QStringLiteral("OID");
}
inline QString columnIssuer()
{
    return QStringLiteral("От кого");
}
inline QString columnValidFrom()
{
    return QStringLiteral("Годен с");
}
inline QString columnValidTo()
{
    return QStringLiteral("Годен до");
}
inline QString serverAuth()
{
    return QStringLiteral("Аутентификация сервера");
}
inline QString clientAuth()
{
    return QStringLiteral("Аутентификация клиента");
}
inline QString codeSigning()
{
    return QStringLiteral("Создание цифровых подписей.");
}
inline QString emailProtection()
{
    return QStringLiteral("Защита электронной почты");
}
inline QString unknownError()
{
    return QStringLiteral("Неизвестная ошибка.");
}
/// The first line of every error text, for a code.
inline QString codeLine(uint code)
{
    // The code is written in upper-case hexadecimal without leading zeros, followed by a space and
    // CR LF; for example, 87 gives "0x57" and 0x80092009 gives "0x80092009".
    return QStringLiteral("Код ошибки: 0x%1 \r\n").arg(QString::number(code, 16).toUpper());
}
inline QString notSignedData()
{
    return QStringLiteral("ЭЦП в документе не найдена (ASN1 bad tag value met).");
}
inline QString selectionTitle()
{
    return QStringLiteral("Выбор сертификата");
}
inline QString chooseButton()
{
    // In Qt the ampersand marks the following letter as the button's keyboard mnemonic.
    return QStringLiteral("&Выбрать");
}
inline QString detailsButton()
{
    return QStringLiteral("&Подробнее");
}
inline QString detailsTitle()
{
    return QStringLiteral("Сертификат");
}
inline QString detailsKeyColumn()
{
    return QStringLiteral("Поле");
}
inline QString detailsValueColumn()
{
    return QStringLiteral("Значение");
}

} // namespace kv::crypto::msg
