#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vorelune {

// An ordered list of HTTP header fields with case-insensitive names. Values are
// never printed by anything in the HTTP layer: they may hold credentials.
class HttpHeaders {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name with one field.
    void set(const QByteArray& name, const QByteArray& value);
    // Appends a field, keeping any of the same name (repeated fields).
    void add(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    bool contains(const QByteArray& name) const;
    // The first value of that name, or an empty array.
    QByteArray value(const QByteArray& name) const;

    // Adds every field of `defaults` whose name this list does not hold yet.
    void mergeDefaults(const HttpHeaders& defaults);

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }
    qsizetype size() const { return fields_.size(); }

    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

private:
    QList<Field> fields_;
};

// Header fields that carry credentials and must stay with the origin they were
// meant for.
bool isCredentialHeader(const QByteArray& name);

}  // namespace vorelune
