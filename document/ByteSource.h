#pragma once
// PLACEHOLDER until the real one lands.
#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <string>

namespace lirabo {

class ByteSource {
public:
    static std::shared_ptr<const ByteSource> OpenFile(const std::string& path);
    static std::shared_ptr<const ByteSource> FromBytes(QByteArray bytes);
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual qint64 Size() const = 0;
    virtual bool Read(qint64 offset, qint64 length, char* out) const = 0;
    [[nodiscard]] virtual bool Changed() const = 0;
};

} // namespace lirabo
