// Written by tools/factory-collection from the parameter layout; do not edit.
#include "content/factory/CollectionTables.h"

namespace tembra::factoryCollection::generated
{
const char* const blockDigests[12] = {
    "cc780939b776931476af9e1ed85fa1ccd3acc731428986aa7a5e38be34814f92", // step 2
    "c4e4e1b1d1b3f5f719069cfe0b30f65856715674b2cd925647b2cdbd9e1aea66", // step 16
    "54986d11f745460c8202f81f1d8aee2cc03efe00c3024491f1087cd7d3e35692", // step 21
    "5622c4f80fe76e5242543cf7e75be3f3dd0c484594b498adfdc607f2590522f9", // step 22
    "d244f5a3b505c2bf7fec824239165ec2823ad681966ea1f54ab83ba0f4a6c2d7", // step 27
    "99e8e73a3b69d32a5fec6150f75aa0560bac9180db2f03f9815d1e391f3b7171", // step 28
    "b1426fd9a613fb16d48ac0efd816d2fe4579a7f98ced8e12c8fa54010d01e40e", // step 29
    "dba9b9d1a4d9589697f3269fa5113caeb71fbdb1d0d1cfa56603187ef47710d3", // step 36
    "e9cbe4543f66dcb881ab49d3846a6a8a3b332e032da7ee0f64793113dda9a20c", // step 37
    "8d48471019994fe7861c31f49d02f2a02d5f57d2e81524e6daef08eb49681c96", // step 38
    "6e5742451d8e889212fd7c2efc11c49de1ef52d47138a1f9700b79a22c74e268", // step 39
    "843260aa1f04dcf8d237cac206475bb4435a40c71898b769629aac3ef9ac5f5e", // step 41
};

const char* const bankIdentityDigest = "423c59ce088e7363c66deacff888eeb5e9021c6e8a19fd2ff75de256ff7e1d1a";
const char* const legacyBankIdentityDigest = nullptr;
} // namespace tembra::factoryCollection::generated
