/*
 * Serializes a property list value into Apple's binary format: a header, the objects, a table of
 * their offsets and a trailer that tells a reader how to find the rest. One pass counts the
 * objects to fix the width of references, and a second writes them depth first. Containers refer
 * to their children by index before those are written, so the indexes are predicted from subtree
 * sizes. Counting, predicting and writing must therefore agree on how many objects a value makes.
 * Equal values are not shared; each occurrence becomes its own object.
 */
#include "automation/BinaryPropertyList.h"

#include <QtEndian>

namespace zenspan {

namespace {

int bytesFor(quint64 v) {
    if (v <= 0xFF)
        return 1;
    if (v <= 0xFFFF)
        return 2;
    if (v <= 0xFFFFFFFFull)
        return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, quint64 v, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

class Writer {
public:
    QByteArray write(const PropertyListValue& root) {
        count(root);
        // The width must be known before the first container is written, since its references are
        // stored inline. With 300 objects each reference takes 2 bytes.
        m_refSize = bytesFor(quint64(m_objectCount));
        m_out = QByteArray("bplist00");
        m_next = 0;
        writeObject(root);
        const quint64 tableOffset = quint64(m_out.size());
        // Objects are written in index order, so offsets only grow and the last one is the
        // largest; its width fits the whole table.
        const int offsetSize = bytesFor(quint64(m_offsets.isEmpty() ? 0 : m_offsets.last()));
        for (qint64 offset : m_offsets)
            appendBigEndian(m_out, quint64(offset), offsetSize);
        // The trailer has a fixed size of 32 bytes (6 + 1 + 1 + 3 * 8), because readers locate it
        // from the end of the data.
        m_out.append(QByteArray(6, '\0'));
        m_out.append(char(offsetSize));
        m_out.append(char(m_refSize));
        appendBigEndian(m_out, quint64(m_objectCount), 8);
        appendBigEndian(m_out, 0, 8);   // the root is the first object
        appendBigEndian(m_out, tableOffset, 8);
        return m_out;
    }

private:
    void count(const PropertyListValue& v) {
        ++m_objectCount;
        if (const auto* a = std::get_if<std::shared_ptr<PropertyListValue::Array>>(&v.value())) {
            for (const auto& item : **a)
                count(item);
        } else if (const auto* d = std::get_if<std::shared_ptr<PropertyListValue::Dictionary>>(&v.value())) {
            for (const auto& [key, value] : **d) {
                ++m_objectCount;
                count(value);
            }
        }
    }

    // The low half of the marker byte holds lengths up to 14; the value 15 announces that the
    // length follows as an integer object. An ASCII string of 3 characters starts with 0x53, one
    // of 20 with 0x5F 0x10 0x14.
    void marker(int type, qint64 length) {
        if (length < 15) {
            m_out.append(char((type << 4) | int(length)));
            return;
        }
        m_out.append(char((type << 4) | 0xF));
        integer(length);
    }

    void integer(qint64 v) {
        // Readers take the 1, 2 and 4 byte forms as unsigned, so a negative number needs all 8
        // bytes in two's complement. The marker stores the size as a power of two: 300 becomes
        // 0x11 0x01 0x2C.
        const int size = v < 0 ? 8 : bytesFor(quint64(v));
        const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        m_out.append(char(0x10 | power));
        appendBigEndian(m_out, quint64(v), size);
    }

    void string(const QString& s) {
        bool ascii = true;
        for (QChar c : s) {
            if (c.unicode() > 0x7F) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            marker(0x5, s.size());
            m_out.append(s.toLatin1());
        } else {
            // One character beyond ASCII turns the whole string into UTF-16. The length counts
            // 16-bit units, not bytes, so a character outside the basic plane counts as 2.
            marker(0x6, s.size());
            for (QChar c : s)
                appendBigEndian(m_out, c.unicode(), 2);
        }
    }

    // Writes `v` as the next object and, before it, every object it refers to after it;
    // returns its index.
    qint64 writeObject(const PropertyListValue& v) {
        const qint64 index = m_next++;
        if (m_offsets.size() <= index)
            m_offsets.resize(index + 1);
        if (const auto* a = std::get_if<std::shared_ptr<PropertyListValue::Array>>(&v.value())) {
            // Children take the indexes after this one, in order.
            QList<qint64> refs;
            // Each child's subtree is written completely before the next child, so its size is the
            // distance to the next reference. At index 0, ["a", ["b"], "c"] refers to 1, 2 and 4,
            // because "b" takes 3.
            qint64 n = m_next;
            for (const auto& item : **a) {
                refs.append(n);
                n += objectsIn(item);
            }
            m_offsets[index] = m_out.size();
            marker(0xA, (*a)->size());
            for (qint64 r : refs)
                appendBigEndian(m_out, quint64(r), m_refSize);
            for (const auto& item : **a)
                writeObject(item);
            return index;
        }
        if (const auto* d = std::get_if<std::shared_ptr<PropertyListValue::Dictionary>>(&v.value())) {
            QList<qint64> keyRefs;
            QList<qint64> valueRefs;
            // All keys come first, then the values with their subtrees. At index 0, {a: [1], b: 2}
            // has keys 1 and 2 and values 3 and 5, because the array's element takes 4. The loops
            // that write below must keep this order or the references point at the wrong objects.
            qint64 n = m_next;
            for (const auto& entry : **d) {
                keyRefs.append(n++);
            }
            for (const auto& entry : **d) {
                valueRefs.append(n);
                n += objectsIn(entry.second);
            }
            m_offsets[index] = m_out.size();
            marker(0xD, (*d)->size());
            for (qint64 r : keyRefs)
                appendBigEndian(m_out, quint64(r), m_refSize);
            for (qint64 r : valueRefs)
                appendBigEndian(m_out, quint64(r), m_refSize);
            for (const auto& entry : **d)
                writeObject(PropertyListValue(entry.first));
            for (const auto& entry : **d)
                writeObject(entry.second);
            return index;
        }
        m_offsets[index] = m_out.size();
        if (const auto* i = std::get_if<qint64>(&v.value()))
            integer(*i);
        else if (const auto* b = std::get_if<bool>(&v.value()))
            m_out.append(char(*b ? 0x09 : 0x08));
        else if (const auto* s = std::get_if<QString>(&v.value()))
            string(*s);
        return index;
    }

    // The number of indexes writeObject() uses up for v: itself, everything below it, and one more
    // for each dictionary key. Any change to what writeObject() emits must be matched here and in
    // count().
    static qint64 objectsIn(const PropertyListValue& v) {
        qint64 n = 1;
        if (const auto* a = std::get_if<std::shared_ptr<PropertyListValue::Array>>(&v.value())) {
            for (const auto& item : **a)
                n += objectsIn(item);
        } else if (const auto* d = std::get_if<std::shared_ptr<PropertyListValue::Dictionary>>(&v.value())) {
            for (const auto& entry : **d)
                n += 1 + objectsIn(entry.second);
        }
        return n;
    }

    QByteArray m_out;
    QList<qint64> m_offsets;
    qint64 m_objectCount = 0;
    qint64 m_next = 0;
    int m_refSize = 1;
};

} // namespace

QByteArray binaryPropertyList(const PropertyListValue& root) { return Writer().write(root); }

} // namespace zenspan
