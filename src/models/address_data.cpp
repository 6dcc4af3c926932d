/*
 * Finds a node by exact code within one level only, and compares nodes deeply, including all their
 * children.
 */
#include "models/address_data.h"

const AddressData *AddressData::findByCode(const QList<AddressData> &nodes, const QString &code)
{
    for (const AddressData &node : nodes)
        if (node.code == code)
            return &node;
    return nullptr;
}

bool AddressData::operator==(const AddressData &other) const
{
    return code == other.code && name == other.name && children == other.children;
}
