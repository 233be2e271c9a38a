/*
 * Keeps header fields in a flat list in the order they were added, repeats included. Lookups scan
 * it from the front and compare names without regard to case.
 */
#include "core/http/http_headers.h"

namespace vorelune {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
    for (const auto& field : fields) {
        add(field.first, field.second);
    }
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    // A replaced field moves to the end of the list instead of keeping its place.
    remove(name);
    fields_.append({name, value});
}

void HttpHeaders::add(const QByteArray& name, const QByteArray& value) {
    fields_.append({name, value});
}

void HttpHeaders::remove(const QByteArray& name) {
    fields_.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& field) { return sameName(field.first, name); });
}

QByteArray HttpHeaders::value(const QByteArray& name) const {
    for (const auto& field : fields_) {
        if (sameName(field.first, name)) {
            return field.second;
        }
    }
    // An absent field looks the same as one with an empty value; contains() tells them apart.
    return {};
}

void HttpHeaders::mergeDefaults(const HttpHeaders& defaults) {
    // Checks go against the list as it was before merging, so a default that is repeated (X: a, X:
    // b) arrives with both its fields.
    const HttpHeaders own = *this;
    for (const auto& field : defaults.fields_) {
        if (!own.contains(field.first)) {
            fields_.append(field);
        }
    }
}

bool isCredentialHeader(const QByteArray& name) {
    return sameName(name, "Authorization") || sameName(name, "Proxy-Authorization") ||
           sameName(name, "Cookie");
}

}  // namespace vorelune
