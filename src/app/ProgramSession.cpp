/*
 * Maps every build profile other than Production to the Sample session and adds the identity's DHT
 * contacts.
 */
#include "ProgramSession.h"

#include "Identity.h"

SessionConfig ProgramSessionConfig()
{
    const SessionProfile profile =
        Identity::BuildProfile() == Identity::Profile::Production ? SessionProfile::Production : SessionProfile::Sample;
    return MakeSessionConfig(profile, Identity::DhtNode(), Identity::DhtRouters(), Identity::DhtNodeIpv6());
}
